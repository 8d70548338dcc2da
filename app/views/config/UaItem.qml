import QtQuick
import Brisel.L10n
import Brisel.Widgets
import Brisel.Views.Config

// The user agent: Default, a preset or a custom text, chosen in its dialog.
ListItem {
    id: row

    objectName: "uaItem"
    title: L10n.revision >= 0 ? L10n.tr("userAgent") : ""
    subtitle: ua.value.length > 0 ? ua.value : (L10n.revision >= 0 ? L10n.tr("defaultText") : "")
    tapAction: () => {
        Hosts.dialogs.dialog(Qt.resolvedUrl("UaDialog.qml"), {}).then(result => store.apply(result));
    }

    CoreOptionField {
        id: ua

        field: "global-ua"
    }

    UaChoice {
        id: store
    }
}
