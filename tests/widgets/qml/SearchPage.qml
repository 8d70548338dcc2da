import QtQuick
import Brisel.Widgets

// A page with search, keyword reporting, a long list and a floating button.
CommonScaffold {
    id: page

    property var searches: []
    property var keywordReports: []

    objectName: "searchPage"
    title: "Search page"
    searchEnabled: true
    autoAddSearch: true
    reportsKeywords: true
    scrollTarget: list
    floatingActionButton: Component {
        CommonFloatingActionButton {
            objectName: "fab"
            iconName: "add"
            label: "Add entry"
        }
    }
    onSearch: text => page.searches = page.searches.concat([text])
    onKeywordsUpdated: keywords => page.keywordReports = page.keywordReports.concat([keywords])

    ListView {
        id: list

        objectName: "list"
        anchors.fill: parent
        model: 200
        delegate: Text {
            required property int index

            height: 40
            text: "row " + index
        }
    }
}
