import QtQuick
import Brisel.L10n
import Brisel.Widgets
import Brisel.Views.Config

// The system proxy switch.
ListItem {
    readonly property NetworkSettingsModel settings: NetworkSettingsModel {}

    objectName: "systemProxyItem"
    form: ListItemForm.Toggle
    title: L10n.revision >= 0 ? L10n.tr("systemProxy") : ""
    subtitle: L10n.revision >= 0 ? L10n.tr("systemProxyDesc") : ""
    value: settings.systemProxy
    onUpdated: v => settings.systemProxy = v
}
