import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The custom rule form, the first page of its nested sheet: the basic info
// (type; content or rule set; target or sub-rule with its validity mark),
// the two parameter switches for the types that take them, and Delete for
// a stored rule. Every change goes to the session's rule at once; the check
// action saves and closes the whole sheet.
FocusScope {
    id: root

    required property EditorSession session
    property var sheet: null
    readonly property real heightShare: 0.6
    readonly property bool isMatch: root.session.action === "MATCH"

    function choose(page) {
        root.sheet.push(Qt.resolvedUrl("RuleChoicePage.qml"), {page: page, sheet: root.sheet});
    }

    objectName: "addOrEditRuleView"
    implicitHeight: bar.implicitHeight + body.implicitHeight + 20

    SheetPageBar {
        id: bar

        width: parent.width
        title: L10n.revision >= 0 ? L10n.tr(root.session.isNew ? "addRule" : "editRule") : ""
        closes: true
        checks: true
        onLeading: root.session.back()
        onCheck: root.session.save()
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: body.implicitHeight + 20
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: body

            x: 16
            width: parent.width - 32
            spacing: 0

            RuleSectionHeader {
                text: L10n.revision >= 0 ? L10n.tr("basicInfo") : ""
            }

            RuleFormRow {
                objectName: "ruleTypeRow"
                place: ItemPosition.Start
                title: L10n.revision >= 0 ? L10n.tr("proxyType") : ""
                value: root.session.action
                arrow: true
                onPressedRow: root.choose(RuleChoiceModel.Type)
            }

            RuleFormRow {
                objectName: "ruleContentRow"
                visible: root.session.showsContent
                place: ItemPosition.Middle
                title: L10n.revision >= 0 ? L10n.tr("content") : ""
                focusPolicy: Qt.NoFocus
                trailing: Component {
                    TextField {
                        objectName: "ruleContentInput"
                        implicitWidth: 180
                        horizontalAlignment: TextInput.AlignRight
                        placeholderText: L10n.revision >= 0 ? L10n.tr("inputRuleContent") : ""
                        maximumLength: 1024
                        background: null
                        font: Theme.font("bodyLarge")
                        color: Theme.onSurface
                        Component.onCompleted: text = root.session.content
                        onTextEdited: root.session.setContent(text)
                    }
                }
            }

            RuleFormRow {
                objectName: "ruleSetRow"
                visible: root.session.showsRuleSet
                place: ItemPosition.Middle
                title: L10n.revision >= 0 ? L10n.tr("ruleSet") : ""
                value: root.session.ruleProvider.length > 0 ? root.session.ruleProvider
                                                            : (L10n.revision >= 0 ? L10n.tr("selectRuleSet") : "")
                arrow: true
                onPressedRow: root.choose(RuleChoiceModel.RuleSet)
            }

            RuleFormRow {
                objectName: "subRuleRow"
                visible: root.session.showsSubRule
                place: ItemPosition.End
                title: L10n.revision >= 0 ? L10n.tr("subRule") : ""
                value: root.session.subRule.length > 0 ? root.session.subRule
                                                       : (L10n.revision >= 0 ? L10n.tr("selectSubRule") : "")
                arrow: true
                onPressedRow: root.choose(RuleChoiceModel.SubRule)
            }

            RuleFormRow {
                objectName: "ruleTargetRow"
                visible: !root.session.showsSubRule
                place: ItemPosition.End
                invalid: !root.session.targetValid
                title: L10n.revision >= 0 ? L10n.tr("splitStrategy") : ""
                value: root.session.ruleTarget.length > 0 ? root.session.ruleTarget
                                                          : (L10n.revision >= 0 ? L10n.tr("selectSplitStrategy") : "")
                valueColor: root.session.targetValid ? Theme.onSurfaceVariant : Theme.error
                warning: root.session.targetValid ? "" : root.session.invalidTargetMessage
                arrow: true
                onPressedRow: root.choose(RuleChoiceModel.Target)
            }

            RuleSectionHeader {
                visible: root.session.hasParams
                text: L10n.revision >= 0 ? L10n.tr("additionalParameters") : ""
            }

            RuleFormRow {
                objectName: "noResolveRow"
                visible: root.session.hasParams
                place: ItemPosition.Start
                title: L10n.revision >= 0 ? L10n.tr("noResolveHostname") : ""
                onPressedRow: root.session.setNoResolve(!root.session.noResolve)
                trailing: Component {
                    Switch {
                        objectName: "noResolveSwitch"
                        checked: root.session.noResolve
                        onToggled: root.session.setNoResolve(checked)
                    }
                }
            }

            RuleFormRow {
                objectName: "srcRow"
                visible: root.session.hasParams
                place: ItemPosition.End
                title: L10n.revision >= 0 ? L10n.tr("matchSourceIp") : ""
                onPressedRow: root.session.setSrc(!root.session.src)
                trailing: Component {
                    Switch {
                        objectName: "srcSwitch"
                        checked: root.session.src
                        onToggled: root.session.setSrc(checked)
                    }
                }
            }

            RuleSectionHeader {
                visible: !root.session.isNew
                text: L10n.revision >= 0 ? L10n.tr("action") : ""
            }

            RuleFormRow {
                objectName: "ruleDeleteRow"
                visible: !root.session.isNew
                place: ItemPosition.StartAndEnd
                title: L10n.revision >= 0 ? L10n.tr("delete") : ""
                titleColor: Theme.error
                onPressedRow: root.session.requestDelete()
            }
        }
    }
}
