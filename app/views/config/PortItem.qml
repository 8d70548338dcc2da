import QtQuick
import Brisel.L10n
import Brisel.Widgets
import Brisel.Views.Config

// The mixed port, shown; the five ports are edited in the ports dialog.
ListItem {
    objectName: "portItem"
    title: L10n.revision >= 0 ? L10n.tr("port") : ""
    subtitle: String(mixed.value)
    tapAction: () => Hosts.dialogs.dialog(Qt.resolvedUrl("PortsDialog.qml"), {})

    CoreOptionField {
        id: mixed

        field: "mixed-port"
    }
}
