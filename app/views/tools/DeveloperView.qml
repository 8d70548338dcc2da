import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Tools

// The developer options: the developer-mode switch, a test message, a burst
// of test log lines, clearing all data and pruning orphan files.
BaseScaffold {
    id: page

    objectName: "developerView"
    title: L10n.revision >= 0 ? L10n.tr("developerMode") : ""
    scrollTarget: list

    DeveloperViewModel {
        id: vm
    }

    Flickable {
        id: list

        anchors.fill: parent
        contentHeight: column.height + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column

            x: 16
            y: 8
            width: list.width - 32
            spacing: 8

            CommonCard {
                width: parent.width
                height: modeRow.implicitHeight
                type: 1

                ListItem {
                    id: modeRow

                    objectName: "developerModeSwitch"
                    width: parent.width
                    form: ListItemForm.Toggle
                    title: L10n.revision >= 0 ? L10n.tr("developerMode") : ""
                    value: vm.developerMode
                    onUpdated: v => vm.developerMode = v
                }
            }

            SectionV2 {
                objectName: "developerOptions"
                width: parent.width
                title: L10n.revision >= 0 ? L10n.tr("options") : ""

                ListItem {
                    objectName: "messageTestItem"
                    title: L10n.revision >= 0 ? L10n.tr("messageTest") : ""
                    tapAction: () => vm.messageTest()
                }
                ListItem {
                    objectName: "logsTestItem"
                    title: L10n.revision >= 0 ? L10n.tr("logsTest") : ""
                    tapAction: () => vm.logsTest()
                }
                ListItem {
                    objectName: "clearDataItem"
                    title: L10n.revision >= 0 ? L10n.tr("clearData") : ""
                    enabled: !vm.busy
                    tapAction: () => vm.clearData()
                }
                ListItem {
                    objectName: "pruneCacheItem"
                    title: L10n.revision >= 0 ? L10n.tr("pruneCache") : ""
                    enabled: !vm.busy
                    tapAction: () => vm.pruneCache()
                }
            }
        }

        ScrollBar.vertical: CommonScrollBar {}
    }
}
