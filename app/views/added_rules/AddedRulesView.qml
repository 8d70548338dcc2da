import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The global added rules: stored once, linked to no profile, put ahead of
// the rules of every profile with the standard overwrite that has not
// switched them off. Add and edit through the rule dialog; select, delete
// and reorder here. Back empties a selection before it leaves.
BaseScaffold {
    id: root

    objectName: "addedRulesView"
    title: L10n.revision >= 0 ? L10n.tr("addedRules") : ""
    actions: [
        RuleListActions {
            rules: rules
            onAdd: root.openDialog(-1)
        }
    ]

    function openDialog(row) {
        Hosts.dialogs.dialog("qrc:/qt/qml/Brisel/Features/Overwrite/AddOrEditRuleDialog.qml", {
            list: rules,
            row: row
        });
    }

    RuleListModel {
        id: rules

        kind: RuleListModel.Global
    }

    BackLayerScope {
        objectName: "selectionLayer"
        active: rules.selecting
        onBack: rules.clearSelection()
    }

    NullStatus {
        anchors.fill: parent
        visible: rules.count === 0
        label: L10n.revision >= 0 ? L10n.tr("nullTip", L10n.tr("rule")) : ""
        illustration: Component {
            EmptyIllustration {
                kind: "rule"
            }
        }
    }

    RuleListView {
        anchors.fill: parent
        visible: rules.count > 0
        rules: rules
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        topMargin: 16
        bottomMargin: 16
        onEdit: row => root.openDialog(row)
    }
}
