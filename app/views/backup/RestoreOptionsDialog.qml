import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Widgets

// What a restore brings back: the configuration files only, or all data.
CommonDialog {
    id: root

    objectName: "restoreOptionsDialog"
    title: L10n.revision >= 0 ? L10n.tr("restore") : ""

    Column {
        width: parent ? parent.width : 0

        ListItem {
            objectName: "restoreOnlyProfiles"
            width: parent.width
            focus: true
            title: L10n.revision >= 0 ? L10n.tr("restoreOnlyConfig") : ""
            tapAction: () => root.SheetProvider.nestedPop("onlyProfiles")
            KeyNavigation.down: restoreAll
        }

        ListItem {
            id: restoreAll

            objectName: "restoreAll"
            width: parent.width
            title: L10n.revision >= 0 ? L10n.tr("restoreAllData") : ""
            tapAction: () => root.SheetProvider.nestedPop("all")
        }
    }
}
