import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Logs

// The core's and the client's log lines, oldest on top, taken from their
// list at most every 300 ms; follows the newest line until the user
// scrolls, and the floating button turns following back on. The level
// chips add keywords; export saves every held line.
CommonScaffold {
    id: page

    function tr(key) {
        return L10n.revision >= 0 ? L10n.tr(key) : "";
    }

    objectName: "logsView"
    title: page.tr("logs")
    searchEnabled: true
    autoAddSearch: true
    reportsKeywords: true
    scrollTarget: list
    onSearch: text => logs.query = text
    onKeywordsUpdated: keywords => logs.keywords = keywords

    actions: [
        IconButton {
            objectName: "exportLogs"
            iconName: "save"
            onClicked: logs.exportLogs()
        }
    ]
    floatingActionButton: Component {
        CommonFloatingActionButton {
            objectName: "followLogs"
            iconName: logs.autoScrollToEnd ? "block" : "expand_more"
            onClicked: logs.toggleAutoScroll()
        }
    }

    LogsModel {
        id: logs

        view: page
    }

    ScrollToEndBox {
        id: follow

        anchors.fill: parent
        controller: list
        dataSource: logs.updates
        enable: logs.autoScrollToEnd
        // The model's own count: the view's is not announced while it is hidden.
        visible: logs.count > 0
        onCancelToEnd: logs.autoScrollToEnd = false
        // The lines held when the page opens: following starts at the end.
        Component.onCompleted: {
            if (follow.enable) {
                follow.jumping = true;
                follow.tryToEnd();
            }
        }

        ListView {
            id: list

            objectName: "logsList"
            anchors.fill: parent
            clip: true
            model: logs
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            ScrollBar.vertical: CommonScrollBar {}

            delegate: Column {
                id: row

                required property int index
                required property string payload
                required property string level
                required property string colorRole
                required property string dateTime

                width: ListView.view.width

                LogItem {
                    width: parent.width
                    payload: row.payload
                    level: row.level
                    colorRole: row.colorRole
                    dateTime: row.dateTime
                    onKeyword: text => page.addKeyword(text)
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.outlineVariant
                    visible: row.index < list.count - 1
                }
            }
        }
    }

    NullStatus {
        objectName: "logsEmpty"
        anchors.fill: parent
        visible: logs.count === 0
        label: L10n.revision >= 0 ? L10n.tr("nullTip", page.tr("logs")) : ""
        illustration: Component {
            EmptyIllustration {
                kind: "log"
            }
        }
    }
}
