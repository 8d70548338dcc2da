import QtQuick
import Brisel.Views.Config
import Brisel.Views.Dashboard

// The VPN setting in place (offered on mobile platforms only).
QuickOptionCard {
    id: root

    readonly property NetworkSettingsModel settings: NetworkSettingsModel {}

    objectName: "vpnButtonCard"
    infoLabel: "VPN"
    infoIcon: "filter_list"
    checked: root.settings.vpnEnable
    sheet: Qt.resolvedUrl("VpnSheet.qml")
    sheetTitle: "VPN"
    onToggled: on => root.settings.vpnEnable = on
}
