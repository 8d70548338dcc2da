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
            // Like the other cards' titles: a second line, smaller only for
            // a word too long for the line, before a cut.
            TooltipText {
                id: detectionTitle

                readonly property font styleFont: Theme.font("titleSmall")

                objectName: "detectionTitle"
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                text: L10n.revision >= 0 ? L10n.tr("networkDetection") : ""
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                font: Theme.fittedFont(detectionTitle.text, detectionTitle.styleFont, detectionTitle.width, 2,
                                       Math.round(detectionTitle.styleFont.pixelSize * 0.7))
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
            id: gap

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
            // The turning shape takes the free height above the line too:
            // squeezed into one line it reads as a still dot.
            CommonCircleLoading {
                objectName: "detectionLoading"
                visible: root.cards.publicIp.length === 0 && root.cards.detecting
                y: parent.height - height
                width: height
                height: parent.height + gap.height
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
