import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets

// A modal sheet on the bottom edge with rounded top corners; its content
// keeps its item for the life of the sheet.
Popup {
    id: sheet

    required property SheetHost host
    required property RouteHandle route
    required property var content
    required property var contentProperties
    required property var options
    property Item behind
    readonly property bool scrollControlled: sheet.options.isScrollControlled === true
    readonly property real maxHeight: sheet.scrollControlled ? parent.height : parent.height * 9 / 16

    objectName: "bottomSheet"
    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    x: 0
    width: parent.width
    height: holder.contentHeight > 0 ? Math.min(holder.contentHeight, sheet.maxHeight) : sheet.maxHeight
    y: parent.height - height
    // Escape and a press outside are the route's back action, so a leave
    // veto in the content is asked first (the popup never closes itself).
    closePolicy: Popup.NoAutoClose

    function dismiss() {
        if (sheet.visible && sheet.route)
            sheet.route.back();
    }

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

    onClosed: {
        if (sheet.behind)
            sheet.behind.forceActiveFocus();
        sheet.host.sheetClosed(sheet.route);
        sheet.destroy();
    }

    OutsidePressWatcher {
        popupItem: holder.parent
        onPressedOutside: sheet.dismiss()
    }

    Connections {
        target: sheet.host

        function onCloseRequested(route: RouteHandle) {
            if (route === sheet.route)
                sheet.close();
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
