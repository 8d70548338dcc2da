import QtQuick
import QtQuick.Controls
import Brisel.Shell
import Brisel.Theme

// The client's own title bar: a band across the window without a title;
// dragging it moves the window, a double tap maximises or restores. The
// buttons at the right end: pin, minimise, maximise or restore, close.
Rectangle {
    id: bar
    objectName: "windowHeader"

    readonly property var header: Shell.header

    height: 40
    color: Qt.rgba(Theme.secondary.r, Theme.secondary.g, Theme.secondary.b, 0.15)

    DragHandler {
        target: null
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: {
            if (active && bar.header)
                bar.header.startDrag()
        }
    }
    TapHandler {
        onDoubleTapped: {
            if (bar.header)
                bar.header.toggleMaximized()
        }
    }

    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.rightMargin: 4
        spacing: 0

        HeaderButton {
            objectName: "pinButton"
            glyph: "push_pin"
            dimmed: !(bar.header && bar.header.pinned)
            onClicked: bar.header.togglePin()
        }
        HeaderButton {
            objectName: "minimizeButton"
            glyph: "remove"
            onClicked: bar.header.minimize()
        }
        HeaderButton {
            objectName: "maximizeButton"
            glyph: bar.header && bar.header.maximized ? "filter_none" : "crop_square"
            glyphSize: bar.header && bar.header.maximized ? 16 : 20
            onClicked: bar.header.toggleMaximized()
        }
        HeaderButton {
            objectName: "closeButton"
            glyph: "close"
            onClicked: bar.header.close()
        }
    }

    component HeaderButton: ToolButton {
        id: button
        property string glyph
        property int glyphSize: 20
        property bool dimmed: false
        implicitWidth: 40
        implicitHeight: 40
        enabled: bar.header !== null
        contentItem: Label {
            text: Icons.glyph(button.glyph)
            font.family: Icons.family
            font.pixelSize: button.glyphSize
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Theme.onSurface
            opacity: button.dimmed ? 0.45 : 1
        }
    }
}
