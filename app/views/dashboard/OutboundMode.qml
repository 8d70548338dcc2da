import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Dashboard

// The outbound mode as three radio rows; follows changes made elsewhere.
LiveCard {
    id: root

    readonly property LiveCardsModel cards: LiveCardsModel {}

    titleLines: 2
    objectName: "outboundModeCard"
    label: L10n.revision >= 0 ? L10n.tr("outboundMode") : ""
    icon: "unfold_more"

    ColumnLayout {
        id: rows

        anchors.fill: parent
        anchors.bottomMargin: 4
        spacing: 0

        Repeater {
            model: ["rule", "global", "direct"]

            RadioButton {
                required property string modelData

                objectName: "mode_" + modelData
                Layout.fillWidth: true
                Layout.minimumHeight: Math.min(rows.height / 3, Theme.bodyMediumHeight + 16)
                Layout.fillHeight: true
                checked: root.cards.mode === modelData
                text: L10n.revision >= 0 ? L10n.tr(modelData) : ""
                font: Theme.font("bodyMedium", ["toSoftBold"])
                onToggled: if (checked) root.cards.setMode(modelData)
            }
        }
    }
}
