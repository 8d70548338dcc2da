import QtQuick
import Brisel.L10n
import Brisel.Widgets
import Brisel.Views.Config

// The VPN switch: stored only; nothing on this platform acts on it.
ListItem {
    readonly property NetworkSettingsModel settings: NetworkSettingsModel {}

    objectName: "vpnItem"
    form: ListItemForm.Toggle
    title: "VPN"
    subtitle: L10n.revision >= 0 ? L10n.tr("vpnEnableDesc") : ""
    value: settings.vpnEnable
    onUpdated: v => settings.vpnEnable = v
}
