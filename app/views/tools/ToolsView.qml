import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Tools

// The tools hub: the navigation pages without a place of their own
// ("More"), the settings entries and the other entries.
BaseScaffold {
    id: page

    objectName: "toolsView"
    title: L10n.revision >= 0 ? L10n.tr("tools") : ""
    scrollTarget: list

    ToolsViewModel {
        id: vm
    }

    Flickable {
        id: list

        objectName: "toolsList"
        anchors.fill: parent
        contentHeight: column.height + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column

            width: list.width

            // More
            Column {
                objectName: "toolsMore"
                width: parent.width
                visible: vm.moreRows.length > 0

                ListHeader {
                    width: parent.width
                    title: L10n.revision >= 0 ? L10n.tr("more") : ""
                }
                Repeater {
                    model: vm.moreRows

                    ListItem {
                        required property var modelData
                        required property int index

                        objectName: "more_" + modelData.titleKey
                        width: column.width
                        form: ListItemForm.Open
                        leading: Component {
                            Icon {
                                name: modelData.icon
                            }
                        }
                        title: L10n.revision >= 0 ? L10n.tr(modelData.titleKey) : ""
                        subtitle: L10n.revision >= 0 && modelData.descriptionKey !== "" ? L10n.tr(modelData.descriptionKey) : ""
                        page: modelData.route
                        maxWidth: 400
                        forceFull: false
                    }
                }
            }

            Section {
                objectName: "toolsSettings"
                width: parent.width
                title: L10n.revision >= 0 ? L10n.tr("settings") : ""

                ListItem {
                    objectName: "localeItem"
                    form: ListItemForm.Options
                    leading: Component {
                        Icon {
                            name: "language"
                        }
                    }
                    title: L10n.revision >= 0 ? L10n.tr("language") : ""
                    subtitle: L10n.revision >= 0 ? vm.localeText(vm.locale) : ""
                    dialogTitle: L10n.revision >= 0 ? L10n.tr("language") : ""
                    options: vm.localeOptions
                    value: vm.locale
                    textBuilder: v => L10n.revision >= 0 ? vm.localeText(v) : ""
                    onUpdated: v => {
                        if (v !== undefined)
                            vm.setLocale(v);
                    }
                }
                OpenRow {
                    objectName: "themeItem"
                    iconName: "style"
                    titleKey: "theme"
                    subtitleKey: "themeDesc"
                    page: "views/theme"
                }
                OpenRow {
                    objectName: "backupItem"
                    iconName: "cloud_sync"
                    titleKey: "backupAndRestore"
                    subtitleKey: "backupAndRestoreDesc"
                    page: "views/backup_and_restore"
                }
                OpenRow {
                    objectName: "hotkeyItem"
                    iconName: "keyboard"
                    titleKey: "hotkeyManagement"
                    subtitleKey: "hotkeyManagementDesc"
                    page: "views/hot_key"
                }
                ListItem {
                    objectName: "loopbackItem"
                    leading: Component {
                        Icon {
                            name: "lock"
                        }
                    }
                    title: L10n.revision >= 0 ? L10n.tr("loopback") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("loopbackDesc") : ""
                    // No such tool on this platform: the row stays inert.
                    tapAction: null
                }
                OpenRow {
                    objectName: "configItem"
                    iconName: "edit"
                    titleKey: "basicConfig"
                    subtitleKey: "basicConfigDesc"
                    page: "config/basic"
                }
                OpenRow {
                    objectName: "advancedConfigItem"
                    iconName: "build"
                    titleKey: "advancedConfig"
                    subtitleKey: "advancedConfigDesc"
                    page: "config/advanced"
                }
                OpenRow {
                    objectName: "applicationItem"
                    iconName: "settings"
                    titleKey: "application"
                    subtitleKey: "applicationDesc"
                    page: "views/application_setting"
                }
            }

            // Other: the developer row only while developer mode is on.
            Column {
                objectName: "toolsOther"
                width: parent.width

                ListHeader {
                    width: parent.width
                    title: L10n.revision >= 0 ? L10n.tr("other") : ""
                }
                ListItem {
                    objectName: "disclaimerItem"
                    width: parent.width
                    leading: Component {
                        Icon {
                            name: "gavel"
                        }
                    }
                    title: L10n.revision >= 0 ? L10n.tr("disclaimer") : ""
                    tapAction: () => vm.disclaimer()
                }
                Divider {}
                OpenRow {
                    objectName: "developerItem"
                    width: parent.width
                    visible: vm.developerMode
                    iconName: "developer_board"
                    titleKey: "developerMode"
                    page: "views/developer"
                }
                Divider {
                    visible: vm.developerMode
                }
                OpenRow {
                    objectName: "aboutItem"
                    width: parent.width
                    iconName: "info"
                    titleKey: "about"
                    page: "views/about"
                }
            }
        }

        ScrollBar.vertical: CommonScrollBar {}
    }

    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: Theme.outlineVariant
    }

    component OpenRow: ListItem {
        id: row

        property string iconName
        property string titleKey
        property string subtitleKey

        form: ListItemForm.Open
        leading: Component {
            Icon {
                name: row.iconName
            }
        }
        title: L10n.revision >= 0 ? L10n.tr(row.titleKey) : ""
        subtitle: L10n.revision >= 0 && row.subtitleKey !== "" ? L10n.tr(row.subtitleKey) : ""
    }
}
