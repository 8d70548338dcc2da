import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Backup

// Backups to and from WebDAV or a local file, the WebDAV target with its
// reachability and the restore strategy. While a backup or restore runs,
// the run rows are disabled.
BaseScaffold {
    id: page

    readonly property alias model: backup

    function openForm(editing) {
        Hosts.dialogs.dialog(Qt.resolvedUrl("WebDAVFormDialog.qml"), {editing: editing});
    }

    function chooseRestore(then) {
        Hosts.dialogs.dialog(Qt.resolvedUrl("RestoreOptionsDialog.qml"), {}).then(option => {
            if (option !== undefined && option !== null)
                then(option);
        });
    }

    objectName: "backupAndRestoreView"
    title: L10n.revision >= 0 ? L10n.tr("backupAndRestore") : ""
    isLoading: backup.running
    scrollTarget: scroller

    BackupViewModel {
        id: backup
    }

    Flickable {
        id: scroller

        objectName: "backupScroller"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: CommonScrollBar {}

        ColumnLayout {
            id: column

            // Capped and centred in a wide window.
            x: (scroller.width - width) / 2
            width: Theme.contentWidth(scroller.width)
            spacing: 0

            ListHeader {
                Layout.fillWidth: true
                title: L10n.revision >= 0 ? L10n.tr("remote") : ""
            }

            ListItem {
                objectName: "webDAVBind"
                Layout.fillWidth: true
                visible: !backup.hasTarget
                leading: Component {
                    Icon {
                        name: "account_box"
                    }
                }
                title: L10n.revision >= 0 ? L10n.tr("noInfo") : ""
                subtitle: L10n.revision >= 0 ? L10n.tr("pleaseBindWebDAV") : ""
                trailing: Component {
                    Button {
                        objectName: "webDAVBindButton"
                        highlighted: true
                        flat: false
                        text: L10n.revision >= 0 ? L10n.tr("bind") : ""
                        onClicked: page.openForm(false)
                    }
                }
                tapAction: () => page.openForm(false)
            }

            // The stored target: its account, the connectivity and Edit.
            Pane {
                objectName: "webDAVTarget"
                Layout.fillWidth: true
                visible: backup.hasTarget
                padding: 0
                leftPadding: 16
                rightPadding: 16
                topPadding: 8
                bottomPadding: 8
                background: null

                RowLayout {
                    width: parent.width
                    spacing: 16

                    Icon {
                        name: "account_box"
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        TooltipText {
                            objectName: "webDAVAccount"
                            Layout.fillWidth: true
                            text: backup.account
                            font: Theme.font("bodyLarge")
                            color: Theme.onSurface
                        }

                        RowLayout {
                            objectName: "webDAVConnectivity"
                            spacing: 6

                            Text {
                                text: L10n.revision >= 0 ? L10n.tr("connectivity") : ""
                                font: Theme.font("bodyMedium")
                                color: Theme.onSurfaceVariant
                            }

                            Item {
                                implicitWidth: 12
                                implicitHeight: 12

                                CommonCircleLoading {
                                    objectName: "webDAVChecking"
                                    anchors.fill: parent
                                    visible: backup.connectivity < 0
                                }

                                Rectangle {
                                    objectName: "webDAVReachability"
                                    anchors.fill: parent
                                    radius: 6
                                    visible: backup.connectivity >= 0
                                    color: backup.connectivity > 0 ? Theme.harmonized("#4CAF50", Theme.primary) : Theme.error
                                    Accessible.name: backup.connectivity > 0 ? "reachable" : "unreachable"
                                }
                            }
                        }
                    }

                    Button {
                        objectName: "webDAVEditButton"
                        highlighted: true
                        text: L10n.revision >= 0 ? L10n.tr("edit") : ""
                        onClicked: page.openForm(true)
                    }
                }
            }

            ListItem {
                objectName: "webDAVFile"
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: backup.hasTarget
                form: ListItemForm.Input
                title: L10n.revision >= 0 ? L10n.tr("file") : ""
                subtitle: backup.fileName
                dialogTitle: L10n.revision >= 0 ? L10n.tr("file") : ""
                value: backup.fileName
                resetValue: "backup.zip"
                maxLength: 255
                onUpdated: name => backup.setFileName(name)
            }

            ListItem {
                objectName: "webDAVBackup"
                Layout.fillWidth: true
                visible: backup.hasTarget
                enabled: !backup.running
                opacity: enabled ? 1 : 0.38
                title: L10n.revision >= 0 ? L10n.tr("backup") : ""
                subtitle: L10n.revision >= 0 ? L10n.tr("remoteBackupDesc") : ""
                tapAction: () => backup.backupOnWebDAV()
            }

            ListItem {
                objectName: "webDAVRestore"
                Layout.fillWidth: true
                visible: backup.hasTarget
                enabled: !backup.running
                opacity: enabled ? 1 : 0.38
                title: L10n.revision >= 0 ? L10n.tr("restore") : ""
                subtitle: L10n.revision >= 0 ? L10n.tr("restoreFromWebDAVDesc") : ""
                tapAction: () => page.chooseRestore(option => backup.restoreOnWebDAV(option))
            }

            ListHeader {
                Layout.fillWidth: true
                title: L10n.revision >= 0 ? L10n.tr("local") : ""
            }

            ListItem {
                objectName: "localBackup"
                Layout.fillWidth: true
                enabled: !backup.running
                opacity: enabled ? 1 : 0.38
                title: L10n.revision >= 0 ? L10n.tr("backup") : ""
                subtitle: L10n.revision >= 0 ? L10n.tr("localBackupDesc") : ""
                tapAction: () => backup.backupOnLocal()
            }

            ListItem {
                objectName: "localRestore"
                Layout.fillWidth: true
                enabled: !backup.running
                opacity: enabled ? 1 : 0.38
                title: L10n.revision >= 0 ? L10n.tr("restore") : ""
                subtitle: L10n.revision >= 0 ? L10n.tr("restoreFromFileDesc") : ""
                tapAction: () => page.chooseRestore(option => backup.restoreOnLocal(option))
            }

            ListHeader {
                Layout.fillWidth: true
                title: L10n.revision >= 0 ? L10n.tr("options") : ""
            }

            ListItem {
                id: strategyRow

                objectName: "restoreStrategy"
                Layout.fillWidth: true
                form: ListItemForm.Options
                title: L10n.revision >= 0 ? L10n.tr("restoreStrategy") : ""
                dialogTitle: L10n.revision >= 0 ? L10n.tr("restoreStrategy") : ""
                options: backup.restoreStrategies
                value: backup.restoreStrategy
                textBuilder: v => L10n.tr("restoreStrategy_" + v)
                trailing: Component {
                    Button {
                        objectName: "restoreStrategyButton"
                        highlighted: true
                        focusPolicy: Qt.NoFocus
                        text: L10n.revision >= 0 ? L10n.tr("restoreStrategy_" + backup.restoreStrategy) : ""
                        onClicked: strategyRow.clicked()
                    }
                }
                onUpdated: strategy => backup.setRestoreStrategy(strategy)
            }
        }
    }
}
