import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Widgets
import Brisel.Views.Config

// The sheet of a quick option card: its setting rows in one section.
AdaptiveSheetScaffold {
    id: root

    objectName: "vpnSheet"
    title: "VPN"
    scrollTarget: list

    Flickable {
        id: list

        anchors.fill: parent
        contentHeight: section.implicitHeight + 16
        implicitHeight: contentHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Section {
            id: section

            width: list.width
            isFirst: true

            VPNItem {}
            VpnSystemProxyItem {}
            TunStackItem {}
        }
    }
}
