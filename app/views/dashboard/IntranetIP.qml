import QtQuick
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Dashboard

// The machine's local address: a spinner while it is read, "No network"
// without one.
LiveCard {
    id: root

    readonly property LiveCardsModel cards: LiveCardsModel {}

    objectName: "intranetIpCard"
    label: L10n.revision >= 0 ? L10n.tr("intranetIP") : ""
    icon: "link"

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        anchors.bottomMargin: 12
        height: Theme.bodyMediumHeight + 2

        CommonCircleLoading {
            objectName: "intranetLoading"
            visible: root.cards.localIpLoading
            width: parent.height
            height: parent.height
        }
        Text {
            objectName: "intranetAddress"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            anchors.fill: parent
            visible: !root.cards.localIpLoading
            text: root.cards.localIp.length > 0 ? root.cards.localIp : (L10n.revision >= 0 ? L10n.tr("noNetwork") : "")
            font: Theme.font("bodyMedium")
            color: Theme.onSurface
        }
    }
}
