import QtQuick
import Brisel.L10n
import Brisel.Widgets
import Brisel.Views.Config

// The mixed port, shown; the five ports are edited in the ports dialog.
ListItem {
    objectName: "portItem"
    title: L10n.revision >= 0 ? L10n.tr("port") : ""
    subtitle: String(mixed.value)
    tapAction: () => {
        Hosts.dialogs.dialog(Qt.resolvedUrl("PortsDialog.qml"), {}).then(result => {
            if (result !== "reset")
                return;
            Hosts.dialogs.messageBox(L10n.tr("resetTip")).then(answer => {
                if (answer === true)
                    ports.resetPorts();
            });
        });
    }

    PortsForm {
        id: ports
    }

    CoreOptionField {
        id: mixed

        field: "mixed-port"
    }
}
