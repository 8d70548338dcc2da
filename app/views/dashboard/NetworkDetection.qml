import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Dashboard

// The public address as the client's IP check found it, with its country's
// flag; a spinner while checking without a result, "Timeout" in red when
// the check ended without one.
LiveCard {
    id: root

    readonly property LiveCardsModel cards: LiveCardsModel {}

    objectName: "networkDetectionCard"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                objectName: "detectionFlag"
                visible: root.cards.flag.length > 0
                text: root.cards.flag
                font.family: "Twemoji"
                font.pixelSize: Theme.font("titleMedium").pixelSize
            }
            Icon {
                visible: root.cards.flag.length === 0
                name: "language"
                size: 20
            }
            TooltipText {
                Layout.fillWidth: true
                text: L10n.revision >= 0 ? L10n.tr("networkDetection") : ""
                font: Theme.font("titleSmall")
                color: Theme.onSurface
            }
            IconButton {
                objectName: "detectionInfo"
                iconName: "info_outline"
                implicitWidth: 28
                implicitHeight: 28
                onClicked: Hosts.dialogs.messageBox(L10n.tr("detectionTip"), {cancelable: false})
            }
        }
        Item {
            Layout.fillHeight: true
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.bodyMediumHeight + 2

            Text {
                objectName: "detectionAddress"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                anchors.fill: parent
                visible: root.cards.publicIp.length > 0
                text: root.cards.publicIp
                font: Theme.font("bodyMedium")
                color: Theme.onSurface
            }
            CommonCircleLoading {
                objectName: "detectionLoading"
                visible: root.cards.publicIp.length === 0 && root.cards.detecting
                width: parent.height
                height: parent.height
            }
            Text {
                objectName: "detectionTimeout"
                visible: root.cards.publicIp.length === 0 && !root.cards.detecting
                text: "Timeout"
                font: Theme.font("bodyMedium")
                color: "red"
                elide: Text.ElideRight
            }
        }
    }
}
