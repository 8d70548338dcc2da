import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Config

// The advanced core settings: five rows, each opening its page.
CommonScaffold {
    id: page

    objectName: "advancedConfigView"
    title: L10n.revision >= 0 ? L10n.tr("advancedConfig") : ""
    scrollTarget: list

    Flickable {
        id: list

        anchors.fill: parent
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: CommonScrollBar {}

        Column {
            id: column

            // Capped and centred in a wide window.
            x: (list.width - width) / 2
            width: Theme.contentWidth(list.width)

            Section {
                width: parent.width
                isFirst: true

                ListItem {
                    objectName: "networkRow"
                    form: ListItemForm.Open
                    blur: false
                    title: L10n.revision >= 0 ? L10n.tr("network") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("networkDesc") : ""
                    page: "qrc:/qt/qml/Brisel/Views/Config/NetworkListView.qml"
                }
                ListItem {
                    objectName: "onDemandRow"
                    form: ListItemForm.Open
                    blur: false
                    title: L10n.revision >= 0 ? L10n.tr("onDemand") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("onDemandDesc") : ""
                    page: "qrc:/qt/qml/Brisel/Views/Config/OnDemandView.qml"
                }
                ListItem {
                    objectName: "dnsRow"
                    form: ListItemForm.Open
                    blur: false
                    title: "DNS"
                    subtitle: L10n.revision >= 0 ? L10n.tr("dnsDesc") : ""
                    page: "qrc:/qt/qml/Brisel/Views/Config/DnsView.qml"
                }
                ListItem {
                    objectName: "addedRulesRow"
                    form: ListItemForm.Open
                    blur: false
                    title: L10n.revision >= 0 ? L10n.tr("addedRules") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("controlGlobalAddedRules") : ""
                    page: "qrc:/qt/qml/Brisel/Views/AddedRules/AddedRulesView.qml"
                }
                ListItem {
                    objectName: "scriptRow"
                    form: ListItemForm.Open
                    blur: false
                    title: L10n.revision >= 0 ? L10n.tr("script") : ""
                    subtitle: L10n.revision >= 0 ? L10n.tr("overrideScript") : ""
                    page: "qrc:/qt/qml/Brisel/Views/Scripts/ScriptsView.qml"
                }
            }
        }
    }
}
