import QtQuick
import Brisel.L10n
import Brisel.Widgets
import Brisel.Views.Config

// The TUN switch.
ListItem {
    readonly property NetworkSettingsModel settings: NetworkSettingsModel {}

    objectName: "tunItem"
    form: ListItemForm.Toggle
    title: L10n.revision >= 0 ? L10n.tr("tun") : ""
    subtitle: L10n.revision >= 0 ? L10n.tr("tunDesc") : ""
    value: settings.tunEnable
    onUpdated: v => settings.tunEnable = v
}
