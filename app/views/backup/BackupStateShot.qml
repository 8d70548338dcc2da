import QtQuick

// The backup page with its WebDAV server reachable, or (under the route
// "views/backup_and_restore_running") with a run going, for the screenshot
// catalogue.
BackupAndRestoreView {
    id: view

    function showState() {
        const running = view.route !== null && view.route.name.endsWith("_running");
        view.model.preview(running ? -1 : 1, running);
    }

    onRouteChanged: view.showState()
    Component.onCompleted: Qt.callLater(view.showState)
}
