import QtQuick
import QtQuick.Controls
import Brisel.Widgets

// What the bottom and side sheets share: the route they show, the way they
// leave (Escape, a press outside or the host's close request), and stepping
// aside beneath a page pushed over them.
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

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    // Escape and a press outside are the route's back action, so a leave
    // veto in the content is asked first (the popup never closes itself).
    closePolicy: Popup.NoAutoClose

    function dismiss() {
        if (sheet.visible && sheet.route)
            sheet.route.back();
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
        popupItem: sheet.contentItem ? sheet.contentItem.parent : null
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
}
