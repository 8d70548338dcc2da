import QtQuick
import Brisel.Widgets
import Brisel.Views.Config

// The basic page with the ports dialog open, for the screenshot catalogue:
// extra fields hidden, or (`expanded`) shown with a conflict and a port out
// of range after a submit.
ConfigView {
    id: view

    property bool expanded: false

    Component.onCompleted: Qt.callLater(() => {
        Hosts.dialogs.dialog(Qt.resolvedUrl("PortsDialog.qml"), view.expanded
            ? {startExpanded: true, typed: ["7890", "07890", "80", "0", "0"], submitAtOnce: true}
            : {typed: ["80", "0", "0", "0", "0"], submitAtOnce: true});
    })
}
