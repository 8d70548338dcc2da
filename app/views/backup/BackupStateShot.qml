import QtQuick

// The backup page with its WebDAV server reachable, or (under the route
// "views/backup_and_restore_running") with a run going, for the screenshot
// catalogue.
BackupAndRestoreView {
    id: view

    readonly property bool showsRun: view.route !== null && view.route.name.endsWith("_running")

    Component.onCompleted: view.model.preview(view.showsRun ? -1 : 1, view.showsRun)
}
