import QtQuick
import Brisel.Theme
import Brisel.Widgets

// A section of card-wrapped rows: the header (with at least one row), then
// a block rounded at 18 whose rows sit on filled cards 2 apart; the block
// is there even without rows.
Column {
    id: root

    property string title
    default property list<Item> rows

    ListHeader {
        objectName: "sectionHeader"
        width: root.width
        visible: RowRules.showsHeader(root.title, root.rows.length)
        title: root.title
    }

    Column {
        objectName: "sectionBlock"
        width: root.width
        spacing: 2

        Repeater {
            model: root.rows.length

            Item {
                id: card

                required property int index

                width: root.width
                implicitHeight: slot.implicitHeight
                height: slot.implicitHeight

                CardLook {
                    id: look

                    type: 1
                }

                RoundedSurface {
                    anchors.fill: parent
                    color: look.background
                    topRadius: card.index === 0 ? 18 : 4
                    bottomRadius: card.index === root.rows.length - 1 ? 18 : 4
                }

                SectionSlot {
                    id: slot

                    width: root.width
                    row: root.rows[card.index] ?? null
                }
            }
        }
    }
}
