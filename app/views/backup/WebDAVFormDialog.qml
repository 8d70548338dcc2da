import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Backup

// The WebDAV target: address, account and password, checked when saved.
// Editing a stored target (`editing`) also offers Delete.
CommonDialog {
    id: root

    property bool editing: false

    function save() {
        const addressOk = addressField.validate();
        const accountOk = accountField.validate();
        const passwordOk = passwordField.validate();
        if (!addressOk || !accountOk || !passwordOk)
            return;
        form.address = addressField.text;
        form.account = accountField.text;
        form.password = passwordField.text;
        form.submit();
    }

    objectName: "webDAVForm"
    title: L10n.revision >= 0 ? L10n.tr("webDAVConfiguration") : ""
    actions: [
        Button {
            objectName: "webDAVDelete"
            visible: form.editing
            flat: true
            text: L10n.revision >= 0 ? L10n.tr("delete") : ""
            onClicked: form.remove()
        },
        Button {
            objectName: "webDAVSave"
            flat: true
            enabled: !form.busy
            text: L10n.revision >= 0 ? L10n.tr("save") : ""
            onClicked: root.save()
        }
    ]

    WebDavFormModel {
        id: form

        Component.onCompleted: {
            form.start(!root.editing);
            addressField.text = form.address;
            accountField.text = form.account;
            passwordField.text = form.password;
        }
        onDone: root.SheetProvider.nestedPop(undefined)
    }

    DialogField {
        id: addressField

        validator: text => form.addressProblem(text)
    }

    DialogField {
        id: accountField

        emptyNameKey: "account"
    }

    DialogField {
        id: passwordField

        emptyNameKey: "password"
    }

    ColumnLayout {
        width: parent ? parent.width : 0
        spacing: 16

        DialogTextField {
            objectName: "webDAVAddress"
            Layout.fillWidth: true
            field: addressField
            label: L10n.revision >= 0 ? L10n.tr("address") : ""
            hint: L10n.revision >= 0 ? L10n.tr("addressHelp") : ""
            maxLength: form.addressLimit
            maxLines: 5
            inputMethodHints: Qt.ImhUrlCharactersOnly
            onSubmitted: root.save()
        }

        DialogTextField {
            objectName: "webDAVAccount"
            Layout.fillWidth: true
            field: accountField
            label: L10n.revision >= 0 ? L10n.tr("account") : ""
            maxLength: form.accountLimit
            maxLines: 1
            onSubmitted: root.save()
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                Layout.fillWidth: true
                text: L10n.revision >= 0 ? L10n.tr("password") : ""
                font: Theme.font("bodySmall")
                color: passwordField.shownError.length > 0 ? Theme.error
                     : (passwordInput.activeFocus ? Theme.primary : Theme.onSurfaceVariant)
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: passwordRow.implicitHeight + 4
                radius: 4
                color: "transparent"
                border.width: passwordInput.activeFocus ? 2 : 1
                border.color: passwordField.shownError.length > 0 ? Theme.error
                            : (passwordInput.activeFocus ? Theme.primary : Theme.outline)

                RowLayout {
                    id: passwordRow

                    anchors.fill: parent
                    anchors.margins: 2
                    spacing: 4

                    TextField {
                        id: passwordInput

                        objectName: "webDAVPassword"
                        Layout.fillWidth: true
                        echoMode: form.passwordHidden ? TextInput.Password : TextInput.Normal
                        maximumLength: form.passwordLimit
                        font: Theme.font("bodyLarge")
                        color: Theme.onSurface
                        background: NoInputBorder {}
                        Component.onCompleted: passwordInput.text = passwordField.text
                        onTextEdited: passwordField.edit(passwordInput.text)
                        onAccepted: root.save()

                        Connections {
                            target: passwordField

                            function onTextChanged() {
                                if (passwordInput.text !== passwordField.text)
                                    passwordInput.text = passwordField.text;
                            }
                        }
                    }

                    IconButton {
                        objectName: "webDAVPasswordVisibility"
                        iconName: form.passwordHidden ? "visibility" : "visibility_off"
                        Accessible.name: form.passwordHidden ? "show" : "hide"
                        onClicked: form.passwordHidden = !form.passwordHidden
                    }
                }
            }

            Text {
                objectName: "webDAVPasswordError"
                Layout.fillWidth: true
                visible: passwordField.shownError.length > 0
                text: passwordField.shownError
                font: Theme.font("bodySmall")
                color: Theme.error
                wrapMode: Text.Wrap
            }
        }
    }
}
