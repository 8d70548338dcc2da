import QtQuick
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Dashboard

// Total uploaded and downloaded bytes with a donut of the two; the legend
// shows only where it fits.
LiveCard {
    id: root

    readonly property LiveCardsModel cards: LiveCardsModel {}
    readonly property color upColor: Theme.blendDarken(Theme.primaryContainer, 0.3)
    readonly property color downColor: Theme.blendDarken(Theme.secondaryContainer, 0.2)

    titleLines: 2
    objectName: "trafficUsageCard"
    label: L10n.revision >= 0 ? L10n.tr("trafficUsage") : ""
    icon: "dns"
    layer.enabled: true

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 12
        spacing: 4

        RowLayout {
            id: chartRow

            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12

            DonutChart {
                objectName: "usageDonut"
                Layout.preferredWidth: Math.max(24, Math.min(chartRow.height, chartRow.width / 2))
                Layout.preferredHeight: Layout.preferredWidth
                textScale: Theme.textScale
                duration: 300
                items: [{value: root.cards.upBytes, color: root.upColor},
                        {value: root.cards.downBytes, color: root.downColor}]
            }
            // Stays in the row, whose layout leaves out hidden items: a legend
            // hidden for want of width would never be given any again. Its
            // lines show when the width it is given fits them.
            Column {
                id: legend

                readonly property bool fits: width >= Math.max(upMeasure.advanceWidth, downMeasure.advanceWidth) + 24

                objectName: "usageLegend"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 4

                TextMetrics {
                    id: upMeasure

                    font: Theme.font("bodySmall")
                    text: L10n.revision >= 0 ? L10n.tr("upload") : ""
                }
                TextMetrics {
                    id: downMeasure

                    font: Theme.font("bodySmall")
                    text: L10n.revision >= 0 ? L10n.tr("download") : ""
                }

                Repeater {
                    model: [{key: "upload", color: root.upColor}, {key: "download", color: root.downColor}]

                    Row {
                        required property var modelData

                        objectName: "legendLine"
                        visible: legend.fits
                        width: legend.width
                        spacing: 6

                        Rectangle {
                            objectName: "legendSwatch"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 2
                            color: parent.modelData.color
                        }
                        Text {
                            objectName: "legendLabel"
                            width: parent.width - 14
                            text: L10n.revision >= 0 ? L10n.tr(parent.modelData.key) : ""
                            font: Theme.font("bodySmall")
                            color: Theme.onSurface
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
        Repeater {
            model: [{icon: "arrow_forward", turn: -90, value: root.cards.upValue, unit: root.cards.upUnit, color: root.upColor},
                    {icon: "arrow_forward", turn: 90, value: root.cards.downValue, unit: root.cards.downUnit, color: root.downColor}]

            RowLayout {
                required property var modelData

                Layout.fillWidth: true
                spacing: 4

                Icon {
                    name: modelData.icon
                    rotation: modelData.turn
                    size: 16
                    color: modelData.color
                }
                // The amount as written everywhere ("1.5KB"): the unit
                // follows the value at once, only in a lighter colour.
                Row {
                    Layout.fillWidth: true

                    Text {
                        objectName: "usageValue"
                        width: Math.min(implicitWidth, Math.max(0, parent.width - usageUnit.implicitWidth))
                        text: modelData.value
                        font: Theme.font("bodyMedium")
                        color: Theme.onSurface
                        elide: Text.ElideRight
                    }
                    Text {
                        id: usageUnit

                        objectName: "usageUnit"
                        text: modelData.unit
                        font: Theme.font("bodyMedium")
                        color: Theme.onSurfaceVariant
                    }
                }
            }
        }
    }
}
