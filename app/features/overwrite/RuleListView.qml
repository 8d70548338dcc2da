import QtQuick
import QtQuick.Controls
import Brisel.Features.Overwrite
import Brisel.Theme
import Brisel.Widgets

// A rule list as rows of a fixed height, reorderable by a long press or by
// Ctrl+Up and Ctrl+Down: the steps show at once and the drop writes one
// order key. A press edits the rule (`edit(row)`), or toggles its selection
// while the list is selecting.
ReorderableList {
    id: root

    required property RuleListModel rules

    signal edit(int row)

    objectName: "ruleList"
    model: root.rules
    spacing: 0
    onDropped: (from, to) => root.rules.commitMove(from, to)
    onActivated: index => {
        if (root.rules.selecting)
            root.rules.toggle(index);
        else
            root.edit(index);
    }

    row: Component {
        RuleItem {
            id: item

            property int rowIndex: -1

            ItemPositionProvider.position: item.entry.position !== undefined ? item.entry.position : -1
            selecting: root.rules.selecting
            onToggleSelected: root.rules.toggle(item.rowIndex)
            onEdit: root.edit(item.rowIndex)
            onShowInvalid: Hosts.dialogs.messageBox(item.entry.invalidMessage)
        }
    }
}
