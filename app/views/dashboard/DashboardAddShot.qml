import QtQuick
import Brisel.Widgets
import Brisel.Views.Dashboard

// The dashboard in its edit mode with the add sheet open (the screenshot
// catalogue's entry).
DashboardView {
    id: page

    Component.onCompleted: {
        page.dashboard.enterEdit();
        Qt.callLater(() => Hosts.sheets.sheet(Qt.resolvedUrl("AddWidgetsSheet.qml"), {dashboard: page.dashboard}, {}));
    }
}
