import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The custom rules of one profile (the current one when none is given).
// Each row tells whether the profile knows its target (or sub-rule); a rule
// opens in the nested rule editor, a new one starts as DOMAIN to DIRECT.
BaseScaffold {
    id: root

    property string profileId: ""
    readonly property alias rules: rules
    // The open editor, held so that nothing collects it while it shows.
    property var editor: null

    // Opens the rule of `row` (-1: a new rule) in the nested editor.
    function openEditor(row, animated) {
        const session = rules.openEditor(row);
        if (!session)
            return null;
        root.editor = editorSheet.createObject(root, {session: session, animated: animated !== false});
        return root.editor;
    }

    objectName: "customRulesView"
    title: L10n.revision >= 0 ? L10n.tr("rule") : ""
    actions: [
        RuleListActions {
            rules: rules
            onAdd: root.openEditor(-1)
        }
    ]

    RuleListModel {
        id: rules

        kind: RuleListModel.ProfileCustom
        profileId: root.profileId
    }

    BackLayerScope {
        objectName: "selectionLayer"
        active: rules.selecting
        onBack: rules.clearSelection()
    }

    Component {
        id: editorSheet

        NestedEditorSheet {
            firstPage: Component {
                AddOrEditRuleView {}
            }
        }
    }

    NullStatus {
        anchors.fill: parent
        visible: rules.count === 0
        label: L10n.revision >= 0 ? L10n.tr("ruleEmpty") : ""
        illustration: Component {
            EmptyIllustration {
                kind: "data"
            }
        }
    }

    RuleListView {
        anchors.fill: parent
        visible: rules.count > 0
        rules: rules
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        topMargin: 12
        bottomMargin: 24
        onEdit: row => root.openEditor(row)
    }
}
