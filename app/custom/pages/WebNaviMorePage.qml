import QtQuick
import QtQuick.Controls
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Widgets

// The directory's second level: the web search, the ranking of the popular
// sites and the sites by category.
Rectangle {
    id: page

    objectName: "webNaviMorePage"
    readonly property alias model: vm
    // The route's parameters.
    property int initialTab: 0
    property string initialCategory

    color: "#FFB700"

    WebNaviMorePageModel {
        id: vm

        initialTab: page.initialTab
        initialCategory: page.initialCategory
        flows: AccountPages.flows
        navigator: Hosts.navigator
        messages: Hosts.messages
        dialogs: Hosts.dialogs
        route: page.RouteScope.effectiveRoute
    }

    WebNaviTitleBar {
        id: titleBar

        width: parent.width
        backImage: AccountPages.asset("assets/images/custom/ic_back_brisel.png")
        onBack: vm.back()
    }

    CommonBusyIndicator {
        anchors.centerIn: parent
        visible: vm.state === "loading"
        busy: visible
    }
    Text {
        objectName: "webNaviMoreMessage"
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: vm.state === "failed" || vm.state === "error"
        text: vm.message
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: "#000100"
    }

    Item {
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: vm.state === "loaded"

        Rectangle {
            id: searchBar

            x: 18
            width: parent.width - 36
            height: 50
            radius: 26
            color: "#80FFFFFF"

            Icon {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 20
                color: "#000100"
            }
            TextField {
                id: searchField

                objectName: "webSearchField"
                x: 50
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 50 - searchButton.width - 23 - 8
                background: Item {}
                padding: 0
                font.pixelSize: 14
                placeholderText: "搜索应用/热门事件"
                placeholderTextColor: "#6A6969"
                Accessible.name: searchButton.text
                Accessible.description: placeholderText
                onAccepted: vm.search(text)
            }
            Text {
                id: searchButton

                objectName: "webSearchButton"
                anchors.right: parent.right
                anchors.rightMargin: 23
                anchors.verticalCenter: parent.verticalCenter
                text: "搜索"
                font.pixelSize: 14
                color: "#000100"
                activeFocusOnTab: true
                font.underline: activeFocus
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: vm.search(searchField.text)
                Keys.onReturnPressed: vm.search(searchField.text)
                Keys.onSpacePressed: vm.search(searchField.text)

                TapHandler {
                    onTapped: vm.search(searchField.text)
                }
            }
        }

        Rectangle {
            y: searchBar.height + 6
            width: parent.width
            height: parent.height - y + 30
            radius: 30
            color: "white"

            Row {
                id: tabBar

                objectName: "webNaviTabs"
                width: parent.width
                height: 46

                Repeater {
                    model: ["热度排行", "应用类别"]

                    Item {
                        id: tabItem

                        required property string modelData
                        required property int index
                        readonly property bool selected: vm.tab === index

                        objectName: "webNaviTab_" + index
                        width: tabBar.width / 2
                        height: tabBar.height
                        activeFocusOnTab: true
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: tabItem.modelData
                        Accessible.checkable: true
                        Accessible.checked: tabItem.selected
                        Accessible.onPressAction: vm.tab = index
                        Accessible.onToggleAction: vm.tab = index
                        Keys.onReturnPressed: vm.tab = index
                        Keys.onSpacePressed: vm.tab = index

                        Text {
                            id: tabLabel

                            anchors.centerIn: parent
                            text: tabItem.modelData
                            font.pixelSize: 16
                            font.bold: tabItem.selected
                            font.underline: tabItem.activeFocus
                            color: tabItem.selected ? "#000100" : "#8A8A8A"
                        }
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.bottom: parent.bottom
                            width: tabLabel.implicitWidth
                            height: 2
                            color: "#FBD029"
                            visible: tabItem.selected
                        }
                        TapHandler {
                            onTapped: vm.tab = tabItem.index
                        }
                    }
                }
            }

            SwipeView {
                id: views

                objectName: "webNaviViews"
                // The tabs above turn the pages; the pages' own rows are the
                // Tab stops.
                focusPolicy: Qt.NoFocus
                activeFocusOnTab: false
                y: tabBar.height
                width: parent.width
                height: parent.height - y - 30
                clip: true
                currentIndex: vm.tab
                onCurrentIndexChanged: vm.tab = currentIndex

                RankedList {
                    model: vm.ranking
                }
                Item {
                    Text {
                        objectName: "categoriesEmpty"
                        anchors.centerIn: parent
                        visible: vm.categoryNames.length === 0
                        text: "暂无数据"
                        font.pixelSize: 14
                        color: "#8A8A8A"
                    }
                    ListView {
                        id: categoryColumn

                        objectName: "categoryColumn"
                        visible: vm.categoryNames.length > 0
                        width: 78
                        height: parent.height
                        clip: true
                        model: vm.categoryNames
                        boundsBehavior: Flickable.StopAtBounds

                        delegate: Item {
                            id: categoryRow

                            required property string modelData
                            required property int index
                            readonly property bool selected: vm.selectedCategory === index

                            objectName: "category_" + modelData
                            width: 78
                            height: 45
                            activeFocusOnTab: true
                            Accessible.role: Accessible.RadioButton
                            Accessible.name: categoryRow.modelData
                            Accessible.checkable: true
                            Accessible.checked: categoryRow.selected
                            Accessible.onPressAction: vm.selectedCategory = index
                            Accessible.onToggleAction: vm.selectedCategory = index
                            Keys.onReturnPressed: vm.selectedCategory = index
                            Keys.onSpacePressed: vm.selectedCategory = index

                            Rectangle {
                                y: 5
                                width: parent.width
                                height: 35
                                color: categoryRow.selected ? Qt.rgba(0.984, 0.816, 0.161, 0.2) : "transparent"

                                Rectangle {
                                    width: 3
                                    height: parent.height
                                    color: categoryRow.selected ? "#FBD029" : "transparent"
                                }
                                Text {
                                    anchors.centerIn: parent
                                    width: parent.width - 8
                                    horizontalAlignment: Text.AlignHCenter
                                    elide: Text.ElideRight
                                    text: categoryRow.modelData
                                    textFormat: Text.PlainText
                                    font.pixelSize: 14
                                    font.bold: categoryRow.selected
                                    font.underline: categoryRow.activeFocus
                                    color: categoryRow.selected ? "#000100" : "#8A8A8A"
                                }
                            }
                            TapHandler {
                                onTapped: vm.selectedCategory = categoryRow.index
                            }
                        }
                    }
                    Item {
                        visible: vm.categoryNames.length > 0
                        x: 78
                        width: parent.width - 78
                        height: parent.height

                        RankedList {
                            anchors.fill: parent
                            visible: vm.categoryListed
                            model: vm.categorySites
                        }
                        Text {
                            objectName: "categorySitesEmpty"
                            anchors.centerIn: parent
                            visible: !vm.categoryListed
                            text: "暂无数据"
                            font.pixelSize: 14
                        }
                    }
                }
            }
        }
    }

    component RankedList: Item {
        id: ranked

        property alias model: rows.model

        Text {
            anchors.centerIn: parent
            visible: rows.count === 0
            text: "暂无数据"
            font.pixelSize: 14
            color: "#8A8A8A"
        }
        ListView {
            id: rows

            anchors.fill: parent
            topMargin: 8
            bottomMargin: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: true
            ScrollBar.vertical: ScrollBar {}

            delegate: Item {
                id: site

                required property string name
                required property string image
                required property string url
                required property string content
                required property int place
                required property bool popular

                objectName: "site_" + place
                width: rows.width
                height: Math.max(70, textColumn.implicitHeight + 20)
                activeFocusOnTab: true
                Accessible.role: Accessible.Link
                Accessible.name: site.name
                Accessible.description: site.content
                Accessible.onPressAction: vm.openUrl(site.url)
                Keys.onReturnPressed: vm.openUrl(site.url)
                Keys.onSpacePressed: vm.openUrl(site.url)

                TargetIcon {
                    id: siteIcon

                    src: site.image
                }
                Text {
                    objectName: "place"
                    x: 15
                    width: 24
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: site.place
                    font.pixelSize: 14
                    font.bold: site.popular
                    color: site.popular ? "#FFB700" : "#000100"
                }
                Rectangle {
                    id: iconBox

                    x: 15 + 24 + 13
                    anchors.verticalCenter: parent.verticalCenter
                    width: 50
                    height: 50
                    radius: 12
                    color: Qt.rgba(0.847, 0.847, 0.847, 0.3)
                    border.width: site.activeFocus ? 2 : 0
                    border.color: "#000100"
                    clip: true

                    Image {
                        id: sitePicture

                        anchors.fill: parent
                        source: siteIcon.source
                        fillMode: Image.PreserveAspectCrop
                    }
                    Icon {
                        anchors.centerIn: parent
                        visible: sitePicture.status !== Image.Ready
                        name: "language"
                        size: 28
                    }
                }
                Column {
                    id: textColumn

                    x: iconBox.x + 50 + 13
                    width: parent.width - x - 15
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    Text {
                        width: parent.width
                        elide: Text.ElideRight
                        text: site.name
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: "#000100"
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        text: site.content
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#8A8A8A"
                    }
                }
                TapHandler {
                    onTapped: vm.openUrl(site.url)
                }
            }
        }
    }
}
