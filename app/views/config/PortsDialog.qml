import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Config

// The five listener ports: the mixed port always, the other four on demand
// (the more button). Submit checks all five, shown or not, and stores them
// in one update; a failing hidden field brings the four into view. Reset
// closes with "reset": the row asks and stores the defaults, since the
// dialog host shows one dialog at a time and a question asked from here
// would wait behind this dialog.
CommonDialog {
    id: root

    // For pictures: open with the extra fields shown and these texts typed.
    property bool startExpanded: false
    property var typed: null
    property bool submitAtOnce: false

    function close(result) {
        root.SheetProvider.nestedPop(result);
    }

    function submit() {
        if (form.submit())
            root.close(true);
    }

    function askReset() {
        root.close("reset");
    }

    objectName: "portsDialog"
    title: L10n.revision >= 0 ? L10n.tr("port") : ""
    // The more button stands at the start of the row, apart from Reset and
    // Submit, and names what it does beside its arrow.
    leadingActions: [
        Button {
            id: moreButton

            objectName: "portsMore"
            flat: true
            text: L10n.revision >= 0 ? L10n.tr("more") : ""
            Accessible.name: moreButton.text
            onClicked: form.more = !form.more
            Accessible.onPressAction: form.more = !form.more

            contentItem: Row {
                spacing: 4

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: moreButton.text
                    font: moreButton.font
                    color: Theme.primary
                }
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: form.more ? "keyboard_arrow_up" : "keyboard_arrow_down"
                    size: 20
                    color: Theme.primary
                }
            }
        }
    ]
    actions: [
        DialogButton {
            objectName: "portsReset"
            text: L10n.revision >= 0 ? L10n.tr("reset") : ""
            onClicked: root.askReset()
        },
        DialogButton {
            objectName: "portsSubmit"
            text: L10n.revision >= 0 ? L10n.tr("submit") : ""
            onClicked: root.submit()
        }
    ]

    PortsForm {
        id: form
    }

    Component.onCompleted: {
        if (root.typed) {
            for (let i = 0; i < root.typed.length; ++i)
                form.edit(i, root.typed[i]);
        }
        if (root.startExpanded)
            form.more = true;
        if (root.submitAtOnce)
            form.submit();
        Qt.callLater(() => {
            const first = fields.itemAt(0);
            if (first)
                first.editor.forceActiveFocus();
        });
    }

    Column {
        width: parent ? parent.width : 0
        spacing: 12

        Repeater {
            id: fields

            model: 5

            ColumnLayout {
                id: slot

                required property int index
                readonly property alias editor: input

                objectName: "portField" + slot.index
                width: parent.width
                visible: slot.index === 0 || form.more
                spacing: 4

                Text {
                    Layout.fillWidth: true
                    text: L10n.revision >= 0 ? L10n.tr(form.labelKeys[slot.index]) : ""
                    font: Theme.font("bodySmall")
                    color: Theme.onSurfaceVariant
                    elide: Text.ElideRight
                }
                TextField {
                    id: input

                    objectName: "portInput" + slot.index
                    Layout.fillWidth: true
                    text: form.texts[slot.index]
                    maximumLength: 5
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: RegularExpressionValidator {
                        regularExpression: /[0-9]{0,5}/
                    }
                    Accessible.name: L10n.revision >= 0 ? L10n.tr(form.labelKeys[slot.index]) : ""
                    onTextEdited: form.edit(slot.index, input.text)
                    onAccepted: root.submit()
                }
                Text {
                    objectName: "portError" + slot.index
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: form.errors[slot.index] ?? ""
                    color: Theme.error
                    font: Theme.font("bodySmall")
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
