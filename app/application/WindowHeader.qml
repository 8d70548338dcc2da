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
            label: "pin window"
            glyph: "push_pin"
            dimmed: !(bar.header && bar.header.pinned)
            onClicked: bar.header.togglePin()
        }
        HeaderButton {
            objectName: "minimizeButton"
            label: "minimize window"
            glyph: "remove"
            onClicked: bar.header.minimize()
        }
        HeaderButton {
            objectName: "maximizeButton"
            label: bar.header && bar.header.maximized ? "restore window" : "maximize window"
            glyph: bar.header && bar.header.maximized ? "filter_none" : "crop_square"
            glyphSize: bar.header && bar.header.maximized ? 16 : 20
            onClicked: bar.header.toggleMaximized()
        }
        HeaderButton {
            objectName: "closeButton"
            label: "close window"
            glyph: "close"
            onClicked: bar.header.close()
        }
    }

    // Named to the accessibility tree by `label`, as the edition's picture
    // buttons are; the glyph itself is hidden from it.
    component HeaderButton: ToolButton {
        id: button
        property string label
        property string glyph
        property int glyphSize: 20
        property bool dimmed: false
        implicitWidth: 40
        implicitHeight: 40
        enabled: bar.header !== null
        Accessible.name: button.label
        Accessible.onPressAction: button.clicked()
        contentItem: Label {
            Accessible.ignored: true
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
