import QtQuick
import Brisel.L10n
import Brisel.Widgets
import Brisel.Views.Config

// The VPN's system proxy switch: stored only.
ListItem {
    readonly property NetworkSettingsModel settings: NetworkSettingsModel {}

    objectName: "vpnSystemProxyItem"
    form: ListItemForm.Toggle
    title: L10n.revision >= 0 ? L10n.tr("systemProxy") : ""
    subtitle: L10n.revision >= 0 ? L10n.tr("systemProxyDesc") : ""
    value: settings.vpnSystemProxy
    onUpdated: v => settings.vpnSystemProxy = v
}
