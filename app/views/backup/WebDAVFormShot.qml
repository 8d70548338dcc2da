import QtQuick
import Brisel.Widgets

// The backup page with the WebDAV form open on the stored target, for the
// screenshot catalogue.
BackupAndRestoreView {
    id: view

    Component.onCompleted: Qt.callLater(() => view.openForm(true))
}
