import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets

// A modal sheet on the bottom edge with rounded top corners; its content
// keeps its item for the life of the sheet.
SheetPopup {
    id: sheet

    readonly property bool scrollControlled: sheet.options.isScrollControlled === true
    readonly property real maxHeight: sheet.scrollControlled ? parent.height : parent.height * 9 / 16

    objectName: "bottomSheet"
    x: 0
    width: parent.width
    height: holder.contentHeight > 0 ? Math.min(holder.contentHeight, sheet.maxHeight) : sheet.maxHeight
    y: parent.height - height

    Overlay.modal: Backdrop {
        objectName: "bottomSheetBarrier"
        source: sheet.behind
        blur: false
        dim: 0.54
        // Above the panel.
        region: sheet.host.barrierRegion(SheetType.BottomSheet, width, height, sheet.width, sheet.height)
        label: "Scrim"
        hint: "Close Bottom Sheet"
        onActivated: sheet.dismiss()
    }

    background: Item {
        clip: true

        Rectangle {
            width: parent.width
            height: parent.height + 28
            radius: 28
            color: sheet.options.backgroundColor !== undefined ? sheet.options.backgroundColor
                                                                 : Theme.surfaceContainerLow
        }
    }

    contentItem: FocusScope {
        id: holder

        // The content's own height (the sheet is never higher).
        property real contentHeight: 0

        objectName: "sheetContent"
        clip: true
        Keys.onEscapePressed: sheet.dismiss()
        SheetProvider.type: SheetType.BottomSheet
    }

    enter: Transition {
        NumberAnimation {
            property: "y"
            from: sheet.parent.height
            duration: 250
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.bezier("decelerate")
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "y"
            to: sheet.parent.height
            duration: 200
        }
    }

    Component.onCompleted: {
        const item = Hosts.createContent(sheet.content, holder, sheet.contentProperties, sheet.route);
        if (item) {
            holder.contentHeight = Qt.binding(() => item.implicitHeight);
            item.width = Qt.binding(() => holder.width);
            item.height = Qt.binding(() => holder.height);
            item.forceActiveFocus();
        }
        sheet.open();
    }
}
