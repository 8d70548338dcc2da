import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Widgets

// Edits one text. Closes with the submitted text (untrimmed), with
// `resetValue` after Reset, or with nothing after Cancel. The first button
// is chosen when the dialog opens: Reset when a reset value is given and
// differs from the opening text, else Cancel.
CommonDialog {
    id: root

    property string value
    property string suffixText
    property string labelText
    property string hintText
    property var resetValue
    property var validator
    property int maxLength: -1
    property int inputMethodHints: Qt.ImhUrlCharactersOnly
    readonly property bool offersReset: resetCheck.offersReset

    function close(result) {
        root.SheetProvider.nestedPop(result);
    }

    function submit() {
        if (field.validate())
            root.close(field.text);
    }

    function reset() {
        if (root.resetValue !== undefined && root.resetValue !== null)
            root.close(String(root.resetValue));
    }

    objectName: "inputDialog"
    actions: [
        DialogButton {
            objectName: "inputCancel"
            visible: !root.offersReset
            text: L10n.revision >= 0 ? L10n.tr("cancel") : ""
            onClicked: root.close(undefined)
        },
        DialogButton {
            objectName: "inputReset"
            visible: root.offersReset
            text: L10n.revision >= 0 ? L10n.tr("reset") : ""
            onClicked: root.reset()
        },
        DialogButton {
            objectName: "inputSubmit"
            text: L10n.revision >= 0 ? L10n.tr("submit") : ""
            onClicked: root.submit()
        }
    ]

    // Decided once, from the opening text.
    QtObject {
        id: resetCheck

        property bool offersReset: false

        Component.onCompleted: resetCheck.offersReset = DialogRules.showsReset(root.value, root.resetValue)
    }

    DialogField {
        id: field

        validator: root.validator
        Component.onCompleted: field.text = root.value
    }

    DialogTextField {
        width: parent ? parent.width : 0
        field: field
        label: root.labelText
        hint: root.hintText
        accessibleName: root.labelText || root.hintText || root.title
        suffix: root.suffixText
        maxLength: root.maxLength
        maxLines: 5
        inputMethodHints: root.inputMethodHints
        onSubmitted: root.submit()
    }
}
