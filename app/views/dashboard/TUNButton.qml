import QtQuick
import Brisel.L10n
import Brisel.Views.Config
import Brisel.Views.Dashboard

// TUN on or off in place; its sheet holds the TUN and stack rows.
QuickOptionCard {
    id: root

    readonly property NetworkSettingsModel settings: NetworkSettingsModel {}

    objectName: "tunButtonCard"
    label: L10n.revision >= 0 ? L10n.tr("tun") : ""
    icon: "filter_list"
    switchedOn: root.settings.tunEnable
    sheet: Qt.resolvedUrl("TunSheet.qml")
    sheetTitle: label
    onSwitched: on => root.settings.tunEnable = on
}
