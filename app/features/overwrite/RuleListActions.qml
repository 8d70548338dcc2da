import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The header actions of a rule list: Add while nothing is selected;
// otherwise delete (it asks first) and Select all.
RowLayout {
    id: root

    required property RuleListModel rules

    signal add

    spacing: 2

    IconButton {
        objectName: "rulesDelete"
        visible: root.rules.selecting
        tonal: true
        iconName: "delete"
        text: "delete"
        onClicked: root.rules.requestDelete()
    }

    Button {
        objectName: root.rules.selecting ? "rulesSelectAll" : "rulesAdd"
        Layout.rightMargin: 8
        highlighted: root.rules.selecting
        text: L10n.revision >= 0 ? L10n.tr(root.rules.selecting ? "selectAll" : "add") : ""
        Accessible.name: text
        onClicked: {
            if (root.rules.selecting)
                root.rules.selectAll();
            else
                root.add();
        }
    }
}
