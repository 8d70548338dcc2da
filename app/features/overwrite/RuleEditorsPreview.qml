import QtQuick
import QtQuick.Controls
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Widgets

// The rule editors opened over a rule list at once, chosen by the route's
// name: the rule dialog on the first rule ("…/rule_dialog") or on a new
// rule ("…/rule_dialog_new"), the custom rule editor on the first custom
// rule ("…/rule_editor") or on a new one ("…/rule_editor_new"), or one of
// its choice pages ("…/rule_choice_type", "_target", "_rule_set",
// "_sub_rule", each also with "_empty"), or the list with two rules selected ("…_selected"). For
// reviews of the editors and their screenshots.
CustomRulesView {
    id: root

    readonly property string routeName: RouteScope.effectiveRoute ? RouteScope.effectiveRoute.name : ""

    objectName: "ruleEditorsPreview"

    RuleListModel {
        id: global

        kind: RuleListModel.Global
    }

    property bool opened: false
    readonly property bool isDialog: root.routeName.indexOf("/rule_dialog") >= 0
    readonly property bool isNew: root.routeName.endsWith("_new")
    // Stored rules are read from the database: wait for the first one.
    readonly property bool ready: root.routeName.length > 0
                                  && (root.isNew || (root.isDialog ? global.count > 0 : root.rules.count > 0))

    onReadyChanged: root.show()
    Component.onCompleted: root.show()

    function show() {
        if (!root.ready || root.opened)
            return;
        root.opened = true;
        const name = root.routeName;
        if (name.endsWith("_selected")) {
            root.rules.toggle(0);
            root.rules.toggle(2);
            return;
        }
        if (root.isDialog) {
            Hosts.dialogs.dialog("qrc:/qt/qml/Brisel/Features/Overwrite/AddOrEditRuleDialog.qml", {
                list: global,
                row: root.isNew ? -1 : 0
            });
            return;
        }
        const sheet = root.openEditor(root.isNew ? -1 : 0, false);
        if (!sheet)
            return;
        const pages = {
            "rule_choice_type": RuleChoiceModel.Type,
            "rule_choice_target": RuleChoiceModel.Target,
            "rule_choice_rule_set": RuleChoiceModel.RuleSet,
            "rule_choice_sub_rule": RuleChoiceModel.SubRule
        };
        const page = pages[name.substring(name.lastIndexOf("/") + 1).replace(/_empty$/, "")];
        if (page !== undefined)
            sheet.push(Qt.resolvedUrl("RuleChoicePage.qml"), {page: page, sheet: sheet});
    }
}
