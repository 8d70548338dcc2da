import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Connection

// The connections the running core tracks, read every second while shown:
// search and keyword chips narrow them, a row's chain chip adds a keyword,
// the sweep button closes all, each row's block button closes one. With
// the list focused, the arrows move, Enter opens the details and Delete
// closes the current connection.
CommonScaffold {
    id: page

    function tr(key) {
        return L10n.revision >= 0 ? L10n.tr(key) : "";
    }

    function openDetails(row) {
        Hosts.sheets.extend(Qt.resolvedUrl("TrackerDetailSheet.qml"), {
            title: L10n.tr("details", page.tr("connection")),
            details: vm.details(row)
        }, {});
    }

    objectName: "connectionsView"
    title: page.tr("connections")
    searchEnabled: true
    autoAddSearch: true
    reportsKeywords: true
    scrollTarget: list
    onSearch: text => vm.query = text
    onKeywordsUpdated: keywords => vm.keywords = keywords

    actions: [
        IconButton {
            objectName: "closeAllConnections"
            iconName: "delete"
            onClicked: vm.closeAll()
        }
    ]

    ConnectionsViewModel {
        id: vm

        view: page
    }

    ListView {
        id: list

        objectName: "connectionsList"
        anchors.fill: parent
        // The model's own count: the view's is not announced while it is hidden.
        visible: vm.model.count > 0
        clip: true
        focus: true
        keyNavigationEnabled: true
        boundsBehavior: Flickable.StopAtBounds
        model: vm.model
        ScrollBar.vertical: CommonScrollBar {}

        Keys.onReturnPressed: if (currentIndex >= 0) page.openDetails(currentIndex)
        Keys.onEnterPressed: if (currentIndex >= 0) page.openDetails(currentIndex)
        Keys.onDeletePressed: if (currentIndex >= 0) vm.closeConnection(vm.model.data(vm.model.index(currentIndex, 0), ConnectionsModel.IdRole))

        delegate: Column {
            id: row

            required property int index
            required property string connectionId
            required property string desc
            required property string source
            required property var chains

            width: ListView.view.width

            TrackerInfoItem {
                width: parent.width
                desc: row.desc
                source: row.source
                chains: row.chains
                onKeyword: text => page.addKeyword(text)
                onOpened: {
                    list.currentIndex = row.index;
                    page.openDetails(row.index);
                }
                trailing: Component {
                    IconButton {
                        objectName: "closeConnection"
                        iconName: "block"
                        implicitWidth: 32
                        implicitHeight: 32
                        onClicked: vm.closeConnection(row.connectionId)
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.outlineVariant
                visible: row.index < list.count - 1
            }
        }
    }

    NullStatus {
        objectName: "connectionsEmpty"
        anchors.fill: parent
        visible: vm.model.count === 0
        label: L10n.revision >= 0 ? L10n.tr("nullTip", page.tr("connections")) : ""
        illustration: Component {
            EmptyIllustration {
                kind: "data"
            }
        }
    }
}
