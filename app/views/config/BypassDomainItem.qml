import QtQuick
import Brisel.L10n
import Brisel.Widgets
import Brisel.Views.Config

// The bypass list, edited on the list editor page; a page closed without a
// result changes nothing.
ListItem {
    readonly property NetworkSettingsModel settings: NetworkSettingsModel {}

    objectName: "bypassDomainItem"
    form: ListItemForm.Open
    title: L10n.revision >= 0 ? L10n.tr("bypassDomain") : ""
    subtitle: L10n.revision >= 0 ? L10n.tr("bypassDomainDesc") : ""
    page: "qrc:/qt/qml/Brisel/Widgets/ListInputPage.qml"
    pageProperties: ({title: L10n.tr("bypassDomain"), items: settings.bypassDomain, maxLength: 512})
    onUpdated: v => {
        if (v !== undefined)
            settings.bypassDomain = v;
    }
}
