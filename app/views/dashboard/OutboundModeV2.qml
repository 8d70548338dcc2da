import QtQuick
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Dashboard

// The outbound mode as a segmented bar over a strip in the mode's colour.
LiveCard {
    id: root

    readonly property LiveCardsModel cards: LiveCardsModel {}
    readonly property var modes: ["rule", "global", "direct"]
    readonly property color modeColor: root.cards.mode === "global"
        ? Theme.blendDarken(Theme.primaryContainer, 0.3)
        : root.cards.mode === "direct" ? Theme.tertiaryContainer : Theme.secondaryContainer

    objectName: "outboundModeV2Card"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The bar keeps its own height, centred in the card above the strip.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            CommonTabBar {
                objectName: "modeTabs"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 8
                anchors.verticalCenter: parent.verticalCenter
                minimumWidth: root.width - 16
                values: root.modes
                labels: root.modes.map(m => L10n.revision >= 0 ? L10n.tr(m) : m)
                groupValue: root.cards.mode
                thumbColor: root.modeColor
                onValueChosen: value => {
                    if (value !== undefined && value !== null)
                        root.cards.setMode(value);
                }
            }
        }
        // The strip is the bottom of a card-shaped rectangle, so it follows
        // the card's rounded corners instead of sticking out past them.
        Item {
            objectName: "modeStrip"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.ap(8)
            clip: true

            Rectangle {
                y: parent.height - height
                width: parent.width
                height: root.height
                radius: root.card.radius
                antialiasing: true
                color: Theme.opacity(root.modeColor, 0.5)
            }
        }
    }
}
