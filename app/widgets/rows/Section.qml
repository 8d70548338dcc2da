import QtQuick
import Brisel.Theme
import Brisel.Widgets

// A section: its header (with a title and at least one row) and its rows,
// with a hairline between rows while `separated`. `isFirst` pulls the header
// up to the top of a page.
Column {
    id: root

    property string title
    property bool separated: true
    property bool isFirst: false
    default property list<Item> rows

    ListHeader {
        objectName: "sectionHeader"
        width: root.width
        visible: RowRules.showsHeader(root.title, root.rows.length)
        title: root.title
        topInset: root.isFirst ? Theme.ap(8) : Theme.mAp(24)
    }

    Repeater {
        model: root.rows.length

        SectionSlot {
            required property int index

            width: root.width
            row: root.rows[index] ?? null
            divider: root.separated && index < root.rows.length - 1
        }
    }
}
