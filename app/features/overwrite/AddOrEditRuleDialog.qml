import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// Adds a rule to `list`, or edits its rule of `row` (-1: a new rule). The
// action button picks among the actions offered for added rules; the two
// parameter cards show only for the actions that take them. Confirm (or
// Return in the content field) checks the form; a complete rule is stored
// in the list and the dialog closes with true.
CommonDialog {
    id: root

    required property RuleListModel list
    property int row: -1

    function submit() {
        contentField.validate();
        if (!form.submit())
            return;
        root.list.putFromDialog(form);
        root.SheetProvider.nestedPop(true);
    }

    function chooseAction() {
        Hosts.dialogs.dialog("qrc:/qt/qml/Brisel/Widgets/OptionsDialog.qml", {
            title: L10n.tr("ruleName"),
            options: form.actions,
            value: form.actionText
        }).then(v => {
            if (v !== undefined && v !== null)
                form.actionIndex = form.actions.indexOf(v);
        });
    }

    objectName: "addOrEditRuleDialog"
    title: L10n.revision >= 0 ? L10n.tr(form.editing ? "editRule" : "addRule") : ""
    actions: [
        DialogButton {
            objectName: "ruleConfirm"
            text: L10n.revision >= 0 ? L10n.tr("confirm") : ""
            onClicked: root.submit()
        }
    ]

    RuleDialogModel {
        id: form
    }

    DialogField {
        id: contentField

        emptyNameKey: "content"
        onTextChanged: form.content = contentField.text
    }

    Component.onCompleted: {
        if (root.row >= 0)
            form.startEdit(root.list, root.row);
        else
            form.startNew();
        contentField.text = form.content;
    }

    ColumnLayout {
        width: parent ? parent.width : 0
        spacing: 16

        DialogButton {
            objectName: "ruleActionButton"
            Layout.alignment: Qt.AlignLeft
            text: form.actionText
            font: Theme.font("labelLarge", ["toJetBrainsMono"])
            highlighted: true
            flat: false
            onClicked: root.chooseAction()
        }

        DialogTextField {
            objectName: "ruleContentField"
            Layout.fillWidth: true
            field: contentField
            label: L10n.revision >= 0 ? L10n.tr("content") : ""
            maxLength: 1024
            maxLines: 3
            onSubmitted: root.submit()
        }

        ColumnLayout {
            spacing: 4

            Text {
                text: L10n.revision >= 0 ? L10n.tr("ruleTarget") : ""
                font: Theme.font("bodySmall")
                color: form.targetError.length > 0 ? Theme.error : Theme.onSurfaceVariant
            }

            ComboBox {
                id: targetBox

                objectName: "ruleTargetField"
                implicitWidth: 200
                editable: true
                model: form.targets
                Component.onCompleted: {
                    targetBox.editText = form.target;
                    // The typed target is the box's own text field: it is
                    // what takes the focus, so it carries the name.
                    targetBox.contentItem.Accessible.name = Qt.binding(() => L10n.revision >= 0 ? L10n.tr("ruleTarget") : "");
                }
                onEditTextChanged: form.target = targetBox.editText
                onActivated: index => form.target = form.targets[index]
                popup.height: Math.min(250, targetBox.popup.contentItem.implicitHeight + 16)
            }

            Text {
                objectName: "ruleTargetError"
                visible: form.targetError.length > 0
                text: form.targetError
                font: Theme.font("bodySmall")
                color: Theme.error
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: form.hasParams
            spacing: 8

            Repeater {
                model: [
                    {key: "sourceIp", name: "ruleSrcCard"},
                    {key: "noResolve", name: "ruleNoResolveCard"}
                ]

                delegate: AbstractButton {
                    id: card

                    required property var modelData
                    readonly property bool on: card.modelData.key === "sourceIp" ? form.src : form.noResolve

                    objectName: card.modelData.name
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 48
                    checkable: false
                    Accessible.role: Accessible.CheckBox
                    Accessible.checked: card.on
                    onClicked: {
                        if (card.modelData.key === "sourceIp")
                            form.src = !form.src;
                        else
                            form.noResolve = !form.noResolve;
                    }

                    background: Rectangle {
                        radius: 12
                        color: card.on ? Theme.secondaryContainer : "transparent"
                        border.width: 1
                        border.color: card.on ? Theme.secondaryContainer : Theme.outlineVariant
                    }

                    contentItem: RowLayout {
                        spacing: 4

                        Icon {
                            Layout.leftMargin: 8
                            name: card.on ? "check_box" : "check_box_outline_blank"
                            size: 20
                            color: card.on ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                        }

                        Text {
                            Layout.fillWidth: true
                            text: L10n.revision >= 0 ? L10n.tr(card.modelData.key) : ""
                            font: Theme.font("labelLarge")
                            color: card.on ? Theme.onSecondaryContainer : Theme.onSurface
                            elide: Text.ElideRight
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                        }
                    }
                }
            }
        }
    }
}
