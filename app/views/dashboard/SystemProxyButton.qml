import QtQuick
import Brisel.L10n
import Brisel.Views.Config
import Brisel.Views.Dashboard

// The system proxy on or off in place; its sheet holds the switch and the
// bypass list.
QuickOptionCard {
    id: root

    readonly property NetworkSettingsModel settings: NetworkSettingsModel {}

    objectName: "systemProxyButtonCard"
    infoLabel: L10n.revision >= 0 ? L10n.tr("systemProxy") : ""
    infoIcon: "share"
    checked: root.settings.systemProxy
    sheet: Qt.resolvedUrl("SystemProxySheet.qml")
    sheetTitle: infoLabel
    onToggled: on => root.settings.systemProxy = on
}
