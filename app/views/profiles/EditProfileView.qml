import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Profiles

// One profile's name, address, automatic update and interval, and its file
// (edited in the code editor or replaced by an upload); stored by Save only.
AdaptiveSheetScaffold {
    id: root

    property string profileId: ""
    property bool checked: false

    function save() {
        root.checked = true;
        form.save();
    }

    objectName: "editProfileView"
    title: L10n.revision >= 0 ? L10n.tr("edit") : ""
    implicitWidth: 360
    scrollTarget: flick

    EditProfileForm {
        id: form

        profileId: root.profileId
        onCloseRequested: root.closeOrBack()
    }

    CommonPopScope {
        onPop: () => form.leave()
    }

    Component.onDestruction: form.closed()

    Flickable {
        id: flick

        anchors.fill: parent
        contentHeight: fields.implicitHeight + 16 + 72
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: fields

            x: 16
            y: 16
            width: flick.width - 32
            spacing: 24

            Text {
                Layout.bottomMargin: -20
                text: L10n.revision >= 0 ? L10n.tr("name") : ""
                font: Theme.font("labelMedium")
                color: Theme.primary
            }

            TextField {
                id: nameField

                objectName: "editName"
                Layout.fillWidth: true
                placeholderText: L10n.revision >= 0 ? L10n.tr("name") : ""
                maximumLength: 64
                text: form.label
                onTextEdited: form.label = text
                Keys.onReturnPressed: urlField.visible ? urlField.forceActiveFocus() : root.save()
            }

            Text {
                objectName: "editNameError"
                visible: root.checked && text.length > 0
                Layout.topMargin: -20
                text: root.checked ? form.labelError(form.label) : ""
                font: Theme.font("bodySmall")
                color: Theme.error
            }

            Text {
                visible: form.hasUrl
                Layout.bottomMargin: -20
                text: L10n.revision >= 0 ? L10n.tr("url") : ""
                font: Theme.font("labelMedium")
                color: Theme.primary
            }

            TextArea {
                id: urlField

                objectName: "editUrl"
                visible: form.hasUrl
                Layout.fillWidth: true
                Layout.maximumHeight: 5 * font.pixelSize * 1.5 + 24
                placeholderText: L10n.revision >= 0 ? L10n.tr("url") : ""
                wrapMode: TextEdit.WrapAnywhere
                text: form.url
                onTextChanged: {
                    if (text.length > 2048)
                        text = text.substring(0, 2048);
                    form.url = text;
                }
            }

            Text {
                objectName: "editUrlError"
                visible: form.hasUrl && root.checked && text.length > 0
                Layout.topMargin: -20
                text: root.checked ? form.urlError(form.url) : ""
                font: Theme.font("bodySmall")
                color: Theme.error
            }

            RowLayout {
                visible: form.hasUrl
                Layout.fillWidth: true

                Text {
                    Layout.fillWidth: true
                    text: L10n.revision >= 0 ? L10n.tr("autoUpdate") : ""
                    font: Theme.font("bodyLarge")
                    color: Theme.onSurface
                }

                Switch {
                    objectName: "editAutoUpdate"
                    checked: form.autoUpdate
                    onToggled: form.autoUpdate = checked
                }
            }

            Text {
                visible: form.hasUrl && form.autoUpdate
                Layout.bottomMargin: -20
                text: L10n.revision >= 0 ? L10n.tr("autoUpdateInterval") : ""
                font: Theme.font("labelMedium")
                color: Theme.primary
            }

            TextField {
                objectName: "editInterval"
                visible: form.hasUrl && form.autoUpdate
                Layout.fillWidth: true
                placeholderText: L10n.revision >= 0 ? L10n.tr("autoUpdateInterval") : ""
                maximumLength: 10
                inputMethodHints: Qt.ImhDigitsOnly
                validator: RegularExpressionValidator {
                    regularExpression: /[0-9]*/
                }
                text: form.interval
                onTextEdited: form.interval = text
            }

            Text {
                visible: form.hasUrl && form.autoUpdate && root.checked && text.length > 0
                Layout.topMargin: -20
                text: root.checked ? form.intervalError(form.interval) : ""
                font: Theme.font("bodySmall")
                color: Theme.error
            }

            ColumnLayout {
                objectName: "editFileRow"
                Layout.fillWidth: true
                spacing: 8
                opacity: form.hasFileInfo ? 1 : 0
                visible: opacity > 0

                Behavior on opacity {
                    NumberAnimation {
                        duration: 200
                    }
                }

                Text {
                    text: L10n.revision >= 0 ? L10n.tr("profile") : ""
                    font: Theme.font("titleMedium")
                    color: Theme.onSurface
                }

                Text {
                    objectName: "editFileDesc"
                    Layout.fillWidth: true
                    text: L10n.revision >= 0 ? form.fileDesc : ""
                    elide: Text.ElideRight
                    font: Theme.font("bodyMedium")
                    color: Theme.onSurfaceVariant
                }

                Row {
                    spacing: 12

                    CommonChip {
                        objectName: "editFileEdit"
                        label: L10n.revision >= 0 ? L10n.tr("edit") : ""
                        avatarIcon: "edit"
                        onActivated: form.editFile()
                    }

                    CommonChip {
                        objectName: "editFileUpload"
                        label: L10n.revision >= 0 ? L10n.tr("upload") : ""
                        avatarIcon: "upload"
                        onActivated: form.upload()
                    }
                }
            }
        }
    }

    CommonFloatingActionButton {
        objectName: "editSave"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        iconName: "save"
        label: L10n.revision >= 0 ? L10n.tr("save") : ""
        onClicked: root.save()
    }
}
