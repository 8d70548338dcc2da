import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Connection
import Brisel.Views.Logs

// The requests the core reported, newest on top, taken from their list at
// most every 300 ms; keeps the newest in view until the user scrolls, and
// the floating button turns that back on. A chain chip adds a keyword.
CommonScaffold {
    id: page

    function tr(key) {
        return L10n.revision >= 0 ? L10n.tr(key) : "";
    }

    function openDetails(row) {
        Hosts.sheets.extend("qrc:/qt/qml/Brisel/Views/Connection/TrackerDetailSheet.qml", {
            title: L10n.tr("details", page.tr("request")),
            details: requests.details(row)
        }, {});
    }

    objectName: "requestsView"
    title: page.tr("requests")
    searchEnabled: true
    autoAddSearch: true
    reportsKeywords: true
    scrollTarget: list
    onSearch: text => requests.query = text
    onKeywordsUpdated: keywords => requests.keywords = keywords

    floatingActionButton: Component {
        CommonFloatingActionButton {
            objectName: "followRequests"
            iconName: requests.autoScrollToEnd ? "block" : "expand_more"
            onClicked: requests.toggleAutoScroll()
        }
    }

    RequestsModel {
        id: requests

        view: page
        onUpdated: if (requests.autoScrollToEnd) list.positionViewAtBeginning()
        onAutoScrollToEndChanged: if (requests.autoScrollToEnd) list.positionViewAtBeginning()
    }

    ListView {
        id: list

        objectName: "requestsList"
        anchors.fill: parent
        // The model's own count: the view's is not announced while it is hidden.
        visible: requests.count > 0
        clip: true
        model: requests
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: CommonScrollBar {}
        onMovementStarted: requests.autoScrollToEnd = false

        delegate: Column {
            id: row

            required property int index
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
                onOpened: page.openDetails(row.index)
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
        objectName: "requestsEmpty"
        anchors.fill: parent
        visible: requests.count === 0
        label: L10n.revision >= 0 ? L10n.tr("nullTip", page.tr("requests")) : ""
        illustration: Component {
            EmptyIllustration {
                kind: "data"
            }
        }
    }
}
