import QtQuick
import QtQuick.Controls
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Widgets

// The web directory: banners, the categories and the popular sites.
Rectangle {
    id: page

    objectName: "webNaviPage"
    readonly property alias model: vm
    color: "#FFB700"

    WebNaviPageModel {
        id: vm

        flows: AccountPages.flows
        navigator: Hosts.navigator
        messages: Hosts.messages
        dialogs: Hosts.dialogs
        route: page.RouteScope.effectiveRoute
        shown: page.visible && (!Hosts.navigator || !vm.route || Hosts.navigator.current === vm.route)
        onMoveBanner: index => carousel.currentIndex = index
    }

    function asset(name) {
        return AccountPages.asset("assets/" + name);
    }

    WebNaviTitleBar {
        id: titleBar

        width: parent.width
        // The loading and error states keep the bar: its back button is the
        // way out besides Escape.
        backImage: page.asset("images/custom/ic_back_brisel.png")
        onBack: vm.back()
    }

    CommonBusyIndicator {
        objectName: "webNaviLoading"
        anchors.centerIn: parent
        visible: vm.state === "loading"
        busy: visible
    }
    Text {
        objectName: "webNaviMessage"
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

        Item {
            id: bannerArea

            objectName: "bannerArea"
            x: 18
            width: parent.width - 36
            height: 171

            Rectangle {
                anchors.fill: parent
                radius: 10
                color: "transparent"
                clip: true
                visible: vm.banners.length > 0

                ListView {
                    id: carousel

                    objectName: "bannerCarousel"
                    anchors.fill: parent
                    orientation: ListView.Horizontal
                    snapMode: ListView.SnapOneItem
                    highlightRangeMode: ListView.StrictlyEnforceRange
                    highlightMoveDuration: 300
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    model: vm.banners
                    onCurrentIndexChanged: vm.bannerIndex = currentIndex
                    // By keyboard: Left and Right turn the banners (the
                    // list's own keys), Return or Space opens the shown one.
                    activeFocusOnTab: true
                    keyNavigationWraps: true
                    // A link to the shown banner's address.
                    Accessible.role: Accessible.Link
                    Accessible.name: vm.banners.length > currentIndex && currentIndex >= 0
                                     ? String(vm.banners[currentIndex].url) : ""
                    Accessible.onPressAction: vm.openBanner(currentIndex)
                    Keys.onReturnPressed: vm.openBanner(currentIndex)
                    Keys.onSpacePressed: vm.openBanner(currentIndex)

                    delegate: Item {
                        id: banner

                        required property var modelData
                        required property int index

                        width: carousel.width
                        height: carousel.height

                        TargetIcon {
                            id: bannerIcon

                            src: banner.modelData.image
                        }
                        Rectangle {
                            anchors.fill: parent
                            color: "#D8D8D8"
                            visible: bannerImage.status !== Image.Ready

                            Icon {
                                anchors.centerIn: parent
                                name: "image"
                                size: 40
                            }
                        }
                        Image {
                            id: bannerImage

                            anchors.fill: parent
                            source: bannerIcon.source
                            fillMode: Image.PreserveAspectCrop
                        }
                        TapHandler {
                            onTapped: vm.openBanner(banner.index)
                        }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: "transparent"
                    border.width: carousel.activeFocus ? 2 : 0
                    border.color: "#000100"
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 8
                    visible: vm.banners.length > 1

                    Repeater {
                        model: vm.banners.length

                        Item {
                            required property int index

                            width: 12
                            height: 6

                            Rectangle {
                                anchors.centerIn: parent
                                width: 6
                                height: 6
                                radius: 3
                                color: "white"
                                opacity: index === vm.bannerIndex ? 1 : 0.5
                            }
                        }
                    }
                }
            }
        }

        // The content sheet overlaps the banner band by 15 px.
        Rectangle {
            y: bannerArea.height - 15
            width: parent.width
            height: parent.height - y + 30
            radius: 30
            color: "white"

            Flickable {
                id: sheet

                objectName: "webNaviSheet"
                anchors.fill: parent
                anchors.bottomMargin: 30
                contentHeight: sheetColumn.height + 21
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Column {
                    id: sheetColumn

                    x: 18
                    y: 21
                    width: sheet.width - 36
                    spacing: 21

                    SectionHeader {
                        objectName: "classHeader"
                        title: "应用分类"
                        accent: "#FBD029"
                        onMore: vm.openMore(1)
                    }
                    Grid {
                        objectName: "classGrid"
                        width: parent.width
                        columns: 5

                        Repeater {
                            model: vm.categories

                            GridCell {
                                required property var modelData

                                objectName: "class_" + modelData.name
                                label: modelData.name
                                iconSource: page.asset(modelData.icon)
                                onActivated: vm.openMore(1, modelData.name)
                            }
                        }
                    }
                    SectionHeader {
                        objectName: "hotHeader"
                        title: "热门必备"
                        accent: "#D23765"
                        onMore: vm.openMore(0)
                    }
                    Grid {
                        objectName: "hotGrid"
                        width: parent.width
                        columns: 5

                        Repeater {
                            model: vm.hot

                            GridCell {
                                required property string name
                                required property string image
                                required property string url

                                label: name
                                remote: image
                                onActivated: vm.openUrl(url)
                            }
                        }
                    }
                }
            }
        }
    }

    component SectionHeader: Item {
        id: header

        property string title
        property color accent
        signal more

        width: parent ? parent.width : 0
        height: 24

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 5
            height: 20
            radius: 2.5
            color: header.accent
        }
        Text {
            x: 13
            anchors.verticalCenter: parent.verticalCenter
            text: header.title
            font.pixelSize: 16
            font.bold: true
            color: "#000100"
        }
        Text {
            id: moreLink

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "查看更多>"
            font.pixelSize: 16
            font.bold: true
            color: "#000100"
            activeFocusOnTab: true
            font.underline: activeFocus
            Accessible.role: Accessible.Link
            Accessible.name: text
            Accessible.onPressAction: header.more()
            Keys.onReturnPressed: header.more()
            Keys.onSpacePressed: header.more()

            TapHandler {
                onTapped: header.more()
            }
        }
    }

    component GridCell: Item {
        id: cell

        property string label
        property url iconSource
        // A picture from the network (sites).
        property string remote
        signal activated

        width: parent ? parent.width / 5 : 60
        height: width / 0.8
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: cell.label
        Accessible.onPressAction: cell.activated()
        Keys.onReturnPressed: cell.activated()
        Keys.onSpacePressed: cell.activated()

        TargetIcon {
            id: remoteIcon

            src: cell.remote
        }
        Column {
            anchors.centerIn: parent
            width: parent.width
            spacing: 3

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 50
                height: 50
                radius: 12
                color: Qt.rgba(0.847, 0.847, 0.847, 0.3)
                border.width: cell.activeFocus ? 2 : 0
                border.color: "#000100"
                clip: true

                Image {
                    id: picture

                    anchors.fill: parent
                    source: cell.remote !== "" ? remoteIcon.source : cell.iconSource
                    sourceSize.width: 100
                    sourceSize.height: 100
                    fillMode: Image.PreserveAspectCrop
                }
                Icon {
                    anchors.centerIn: parent
                    visible: picture.status !== Image.Ready
                    name: "language"
                    size: 28
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                text: cell.label
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#000100"
            }
        }
        TapHandler {
            onTapped: cell.activated()
        }
    }
}
