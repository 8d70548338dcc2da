import QtQuick
import Brisel.Views.Config
import Brisel.Views.Dashboard

// The VPN setting in place (offered on mobile platforms only).
QuickOptionCard {
    id: root

    readonly property NetworkSettingsModel settings: NetworkSettingsModel {}

    objectName: "vpnButtonCard"
    label: "VPN"
    icon: "filter_list"
    switchedOn: root.settings.vpnEnable
    sheet: Qt.resolvedUrl("VpnSheet.qml")
    sheetTitle: "VPN"
    onSwitched: on => root.settings.vpnEnable = on
}
