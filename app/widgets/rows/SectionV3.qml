import QtQuick
import Brisel.Widgets

// A section whose rows know their place in the group: startAndEnd alone,
// start first, end last; middle rows are left as they are.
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

    Repeater {
        model: root.rows.length

        SectionSlot {
            required property int index

            width: root.width
            row: root.rows[index] ?? null
            Component.onCompleted: {
                const position = RowRules.position(index, root.rows.length);
                if (row && position !== ItemPosition.Middle)
                    RowRules.setPosition(row, position);
            }
        }
    }
}
