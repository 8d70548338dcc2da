import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets

// A modal panel sliding in from the right edge: 300 ms in, 200 ms out, its
// place following the standard decelerate curve; the page behind is dimmed
// to 54 % black and blurred unless the request turned the blur off.
SheetPopup {
    id: sheet

    // The animation's value, 0 (closed) to 1 (open), and the panel's place.
    property real animationValue: 0
    readonly property real progress: Motion.valueAt("standardDecelerate", sheet.animationValue)
    readonly property int enterDuration: 300
    readonly property int exitDuration: 200
    readonly property real maxWidth: Math.min(sheet.options.maxWidth !== undefined ? sheet.options.maxWidth : 360,
                                              parent.width)
    readonly property real panelWidth: holder.contentWidth > 0 ? Math.min(holder.contentWidth, sheet.maxWidth)
                                                                  : sheet.maxWidth

    // The panel's size as last laid out (zero until then); the barrier's
    // accessible part follows it.
    property size reportedSize: Qt.size(0, 0)

    objectName: "sideSheet"
    onWidthChanged: sheet.reportSize()
    onHeightChanged: sheet.reportSize()

    function reportSize() {
        if (sheet.reportedSize.width !== sheet.width || sheet.reportedSize.height !== sheet.height)
            sheet.reportedSize = Qt.size(sheet.width, sheet.height);
    }

    y: 0
    width: sheet.panelWidth
    height: parent.height
    x: parent.width - sheet.panelWidth * sheet.progress

    Overlay.modal: Backdrop {
        objectName: "sideSheetBarrier"
        source: sheet.behind
        blur: sheet.options.blur !== false
        dim: 0.54
        progress: Motion.valueAt("ease", sheet.animationValue)
        // Beside the panel, along the right edge.
        region: sheet.host.barrierRegion(SheetType.SideSheet, width, height, sheet.reportedSize.width,
                                         sheet.reportedSize.height)
        label: "Scrim"
        hint: "Close Side Sheet"
        onActivated: sheet.dismiss()
    }

    background: Rectangle {
        color: sheet.options.backgroundColor !== undefined ? sheet.options.backgroundColor : Theme.surface
    }

    contentItem: FocusScope {
        id: holder

        // The content's own width when it has one (never above the maximum).
        property real contentWidth: 0

        objectName: "sheetContent"
        clip: true
        Keys.onEscapePressed: sheet.dismiss()
        Accessible.role: Accessible.Dialog
        Accessible.name: "Dialog"
        SheetProvider.type: SheetType.SideSheet
    }

    enter: Transition {
        NumberAnimation {
            property: "animationValue"
            from: 0
            to: 1
            duration: sheet.enterDuration
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "animationValue"
            from: 1
            to: 0
            duration: sheet.exitDuration
        }
    }

    Component.onCompleted: {
        const item = Hosts.createContent(sheet.content, holder, sheet.contentProperties, sheet.route);
        if (item) {
            holder.contentWidth = item.implicitWidth;
            item.width = Qt.binding(() => holder.width);
            item.height = Qt.binding(() => Math.min(item.implicitHeight > 0 ? item.implicitHeight : holder.height,
                                                    holder.height));
            item.forceActiveFocus();
        }
        sheet.open();
    }
}
