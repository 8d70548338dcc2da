import QtQuick
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Dashboard

// Current upload and download speed over a chart of the recent samples.
LiveCard {
    id: root

    readonly property LiveCardsModel cards: LiveCardsModel {}

    objectName: "networkSpeedCard"
    layer.enabled: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            InfoHeader {
                Layout.fillWidth: true
                label: L10n.revision >= 0 ? L10n.tr("networkSpeed") : ""
                iconName: "wifi"
                fitsLabel: true
                maximumLineCount: 2
                minimumScale: 0.7
            }
            Text {
                objectName: "speedText"
                Layout.rightMargin: 16
                text: root.cards.speedText
                font: Theme.font("labelSmall")
                color: Theme.onSurfaceVariant
                elide: Text.ElideLeft
            }
        }
        LineChart {
            objectName: "speedChart"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.primary
            gradient: true
            duration: 0
            points: root.cards.speedPoints
        }
    }
}
