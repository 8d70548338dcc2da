import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Widgets

// Asks for one value, or for a key and a value when `keyField` is given
// ({label, value, validator}). Confirm checks both fields (the caller's
// check first, then the empty check; blanks are not empty) and closes with
// the value text or with {key, value}.
CommonDialog {
    id: root

    property var keyField: null
    property var valueField: ({label: "", value: ""})
    property int keyMaxLength: -1
    property int valueMaxLength: -1
    readonly property bool hasKey: root.keyField !== null && root.keyField !== undefined

    function submit() {
        const keyOk = !root.hasKey || keyCheck.validate();
        const valueOk = valueCheck.validate();
        if (!keyOk || !valueOk)
            return;
        root.SheetProvider.nestedPop(root.hasKey ? {key: keyCheck.text, value: valueCheck.text} : valueCheck.text);
    }

    objectName: "addDialog"
    actions: [
        Button {
            objectName: "addConfirm"
            flat: true
            text: L10n.revision >= 0 ? L10n.tr("confirm") : ""
            onClicked: root.submit()
        }
    ]

    DialogField {
        id: keyCheck

        emptyNameKey: "key"
        validator: root.hasKey ? root.keyField.validator : undefined
        Component.onCompleted: keyCheck.text = root.hasKey && root.keyField.value ? root.keyField.value : ""
    }

    DialogField {
        id: valueCheck

        emptyNameKey: "value"
        validator: root.valueField.validator
        Component.onCompleted: valueCheck.text = root.valueField.value ? root.valueField.value : ""
    }

    ColumnLayout {
        width: parent ? parent.width : 0
        spacing: 16

        DialogTextField {
            objectName: "addKeyField"
            Layout.fillWidth: true
            visible: root.hasKey
            field: keyCheck
            label: root.hasKey ? (root.keyField.label || "") : ""
            maxLength: root.keyMaxLength
            maxLines: 3
        }

        DialogTextField {
            objectName: "addValueField"
            Layout.fillWidth: true
            field: valueCheck
            label: root.valueField.label || ""
            maxLength: root.valueMaxLength
            maxLines: 3
            onSubmitted: root.submit()
        }
    }
}
