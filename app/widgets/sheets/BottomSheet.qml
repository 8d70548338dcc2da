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
    // Put away beneath a page (the route's `aside`).
    property bool putAway: false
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

    // Put aside while a page pushed after the sheet is on top: the popup
    // closes (no barrier, no focus) and opens again when the page has gone;
    // the content and the route stay.
    onClosed: {
        if (sheet.putAway && sheet.route && sheet.route.open)
            return;
        // The page above a sheet that was put away keeps the focus.
        if (sheet.behind && !sheet.putAway)
            sheet.behind.forceActiveFocus();
        sheet.ended();
    }

    function ended() {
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
            // A sheet that was put away has no exit to run.
            if (route === sheet.route && sheet.visible)
                sheet.close();
            else if (route === sheet.route)
                sheet.ended();
        }
    }

    Connections {
        target: sheet.route

        function onAsideChanged() {
            sheet.putAway = sheet.route.aside;
            // The page above takes the focus before the popup goes, which
            // would otherwise hand it to the window.
            if (sheet.putAway && sheet.behind)
                sheet.behind.forceActiveFocus();
            if (sheet.putAway)
                sheet.close();
            else
                sheet.open();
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
