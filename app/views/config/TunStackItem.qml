import QtQuick
import Brisel.L10n
import Brisel.Widgets
import Brisel.Views.Config

// The TUN stack, chosen in the options dialog.
ListItem {
    readonly property NetworkSettingsModel settings: NetworkSettingsModel {}

    objectName: "tunStackItem"
    form: ListItemForm.Options
    title: L10n.revision >= 0 ? L10n.tr("stackMode") : ""
    subtitle: settings.tunStack
    dialogTitle: L10n.revision >= 0 ? L10n.tr("stackMode") : ""
    options: settings.tunStacks
    value: settings.tunStack
    onUpdated: v => {
        if (v !== undefined)
            settings.tunStack = v;
    }
}
