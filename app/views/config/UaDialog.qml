import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Config

// The user-agent dialog: Default and a preset close at once; the custom row
// only selects its field, and Submit (or Enter in the field) closes with
// {text, custom}. Cancel closes with nothing.
CommonDialog {
    id: root

    function close(result) {
        root.SheetProvider.nestedPop(result);
    }

    function submit() {
        const result = choice.submit();
        if (result !== undefined && result !== null)
            root.close(result);
    }

    objectName: "uaDialog"
    title: L10n.revision >= 0 ? L10n.tr("userAgent") : ""
    contentLeftPadding: 8
    contentRightPadding: 8
    actions: [
        DialogButton {
            objectName: "uaCancel"
            text: L10n.revision >= 0 ? L10n.tr("cancel") : ""
            onClicked: root.close(undefined)
        },
        DialogButton {
            objectName: "uaSubmit"
            text: L10n.revision >= 0 ? L10n.tr("submit") : ""
            onClicked: root.submit()
        }
    ]

    UaChoice {
        id: choice
    }

    Column {
        width: parent ? parent.width : 0

        ListItem {
            objectName: "uaDefault"
            width: parent.width
            form: ListItemForm.Radio
            title: L10n.revision >= 0 ? L10n.tr("defaultText") : ""
            radioChecked: choice.group === ""
            focus: true
            tapAction: () => root.close({text: "", custom: false})
            onRadioToggled: root.close({text: "", custom: false})
        }
        Repeater {
            model: choice.presets

            ListItem {
                required property string modelData
                required property int index

                objectName: "uaPreset" + index
                width: parent.width
                form: ListItemForm.Radio
                title: modelData
                radioChecked: choice.group === modelData
                tapAction: () => root.close({text: modelData, custom: false})
                onRadioToggled: root.close({text: modelData, custom: false})
            }
        }
        RowLayout {
            width: parent.width
            spacing: 8

            RadioIndicatorButton {
                id: customRadio

                objectName: "uaCustomRadio"
                Accessible.name: L10n.revision >= 0 ? L10n.tr("custom") : ""
                Layout.leftMargin: 12
                // The custom entry is reached by Tab as well: Space chooses it.
                focusPolicy: Qt.StrongFocus
                checked: choice.customSelected
                onToggledByUser: () => {
                    choice.group = choice.customSentinel;
                    custom.forceActiveFocus();
                }

                Rectangle {
                    objectName: "uaCustomFocus"
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    radius: 16
                    visible: customRadio.activeFocus
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.primary
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.rightMargin: 16
                spacing: 2

                TextField {
                    id: custom

                    objectName: "uaCustomField"
                    Layout.fillWidth: true
                    enabled: choice.customSelected
                    placeholderText: L10n.revision >= 0 ? L10n.tr("custom") : ""
                    Accessible.name: placeholderText
                    maximumLength: 512
                    text: choice.customText
                    onTextEdited: choice.customText = custom.text
                    onAccepted: root.submit()
                }
                Text {
                    objectName: "uaCustomError"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: choice.customError
                    color: Theme.error
                    font: Theme.font("bodySmall")
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
