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
    label: L10n.revision >= 0 ? L10n.tr("systemProxy") : ""
    icon: "share"
    switchedOn: root.settings.systemProxy
    sheet: Qt.resolvedUrl("SystemProxySheet.qml")
    sheetTitle: label
    onSwitched: on => root.settings.systemProxy = on
}
