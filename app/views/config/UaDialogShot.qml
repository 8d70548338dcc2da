import QtQuick
import Brisel.Widgets
import Brisel.Views.Config

// The basic page with the user-agent dialog open, for the screenshot
// catalogue.
ConfigView {
    Component.onCompleted: Qt.callLater(() => Hosts.dialogs.dialog(Qt.resolvedUrl("UaDialog.qml"), {}))
}
