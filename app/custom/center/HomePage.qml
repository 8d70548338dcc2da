import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.L10n
import Brisel.Store
import Brisel.Widgets

// The signed-in home: the plan figures above, the node line, the connect
// button with its glow and the renewal and share buttons below. Above 600
// px the figures stand side by side and the buttons beside the banner area.
Item {
    id: page

    objectName: "homePage"
    // The page's view model (tests).
    readonly property alias model: vm

    HomePageModel {
        id: vm

        flows: AccountPages.flows
        navigator: Hosts.navigator
        messages: Hosts.messages
        dialogs: Hosts.dialogs
        route: page.RouteScope.effectiveRoute
        viewWidth: page.width
        watch: Store.setupState ? [Store.setupState.isStart, Store.setupState.currentProfile,
                                   Store.proxiesState.selectedMap, Store.transient.groupsModel] : []
    }

    function asset(name) {
        return AccountPages.asset("assets/images/custom/" + name);
    }

    Rectangle {
        anchors.fill: parent
        color: "#FFB700"
    }
    EditionImage {
        anchors.fill: parent
        source: page.asset("bg_accelerate.png")
        fillMode: Image.PreserveAspectCrop
    }

    // The title bar, the search bar, the banners and the daily notice.
    HomeExtras {
        id: extras

        page: page
    }
    HomeTitleBar {
        id: titleBar

        objectName: "homeTitleBar"
        width: parent.width
        model: extras.model
    }

    // Upper half: the search bar and the plan figures.
    Item {
        id: upper

        y: titleBar.height
        width: parent.width
        height: (parent.height - titleBar.height) / 2

        HomeSearchBar {
            id: searchBar

            objectName: "homeSearchBar"
            width: parent.width
            model: extras.model
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            y: searchBar.height + (upper.height - searchBar.height - height) / 2
            spacing: 33

            Grid {
                objectName: "planFigures"
                anchors.horizontalCenter: parent.horizontalCenter
                columns: vm.wide ? 2 : 1
                columnSpacing: 60
                rowSpacing: 16
                horizontalItemAlignment: Grid.AlignHCenter

                Column {
                    spacing: 4

                    Text {
                        objectName: "daysText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: vm.daysText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.description: "距离到期剩余"
                        font.pixelSize: 38
                        font.bold: true
                        color: "#000100"
                        // Keeps its place while the figure loads.
                        opacity: vm.figuresLoading ? 0 : 1

                        CommonBusyIndicator {
                            objectName: "daysLoading"
                            anchors.centerIn: parent
                            width: 36
                            height: 36
                            visible: vm.figuresLoading
                            busy: visible
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "距离到期剩余"
                        font.pixelSize: 14
                        color: "#000100"
                    }
                }
                Column {
                    spacing: 4

                    Text {
                        objectName: "trafficText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: vm.trafficText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.description: "剩余流量"
                        font.pixelSize: 38
                        font.bold: true
                        color: "#000100"
                        // Keeps its place while the figure loads.
                        opacity: vm.figuresLoading ? 0 : 1

                        CommonBusyIndicator {
                            objectName: "trafficLoading"
                            anchors.centerIn: parent
                            width: 36
                            height: 36
                            visible: vm.figuresLoading
                            busy: visible
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "剩余流量"
                        font.pixelSize: 14
                        color: "#000100"
                    }
                }
            }
            Rectangle {
                visible: !vm.hidePurchase
                anchors.horizontalCenter: parent.horizontalCenter
                width: 180
                height: 44
                radius: 8
                color: Qt.rgba(1, 1, 1, 0.5)

                Text {
                    id: webNaviLabel

                    anchors.centerIn: parent
                    text: "网址导航"
                    font.pixelSize: 16
                    font.bold: true
                }
                TapControl {
                    objectName: "webNaviButton"
                    anchors.fill: parent
                    text: webNaviLabel.text
                    ringRadius: 8
                    onActivated: vm.openWebNavi()
                }
            }
        }
    }

    // Lower half.
    Item {
        id: lower

        y: upper.y + upper.height
        width: parent.width
        height: upper.height

        EditionImage {
            objectName: "connectGlow"
            visible: vm.running
            x: lower.width + 71.5 - 284
            y: -87.5
            width: 284
            height: 284
            source: page.asset("bg_after_acc_out.png")
            fallback: Component {
                Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: parent.width * 0.62
                        height: width
                        radius: width / 2
                        color: Qt.rgba(1, 1, 1, 0.45)
                    }
                }
            }
        }

        TopRoundedPanel {
            y: 60
            width: parent.width
            height: parent.height - 60

            Column {
                anchors.fill: parent
                anchors.topMargin: 13

                Rectangle {
                    objectName: "switchNodeButton"
                    x: 20
                    width: switchRow.implicitWidth + 32
                    height: switchRow.implicitHeight + 12
                    radius: 15
                    color: "black"

                    Row {
                        id: switchRow

                        anchors.centerIn: parent
                        spacing: 3

                        Text {
                            id: switchLabel

                            text: "切换节点"
                            font.pixelSize: 16
                            font.bold: true
                            color: "white"
                        }
                        EditionImage {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 14
                            height: 14
                            source: page.asset("ic_change_line_arrow_right.png")
                            fallback: Component {
                                LineIcon {
                                    name: "back"
                                    color: "white"
                                    rotation: 180
                                }
                            }
                        }
                    }
                    TapControl {
                        objectName: "switchNodeControl"
                        anchors.fill: parent
                        text: switchLabel.text
                        ringRadius: 15
                        onActivated: vm.nodeSelectionTap()
                    }
                }
                Item {
                    width: 1
                    height: 10
                }
                Item {
                    id: content

                    width: parent.width
                    height: parent.height - 13 - 10 - 48 - 10

                    // Wide: banner area 3 : buttons 2.
                    RowLayout {
                        visible: vm.wide
                        anchors.fill: parent
                        anchors.leftMargin: 20
                        anchors.rightMargin: 20
                        spacing: 10

                        BannerCarousel {
                            objectName: "bannerArea"
                            model: extras.model
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.preferredWidth: 3
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.preferredWidth: 2
                            spacing: 10

                            RenewButton {
                                visible: !vm.hidePurchase
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                onTapped: vm.openShop()
                            }
                            ShareButton {
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                onTapped: vm.openShare()
                            }
                        }
                    }
                    // Narrow: the buttons in a row, the banner area below.
                    ColumnLayout {
                        visible: !vm.wide
                        anchors.fill: parent
                        spacing: 10

                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 20
                            Layout.rightMargin: 20
                            spacing: 10

                            RenewButton {
                                visible: !vm.hidePurchase
                                Layout.fillWidth: true
                                Layout.preferredHeight: 60
                                onTapped: vm.openShop()
                            }
                            ShareButton {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 60
                                onTapped: vm.openShare()
                            }
                        }
                        BannerCarousel {
                            objectName: "bannerArea"
                            model: extras.model
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.leftMargin: 20
                            Layout.rightMargin: 20
                        }
                    }
                }
            }
        }

        Column {
            id: nodeColumn

            x: 20
            width: parent.width - 20 - 16 - 109 - 10
            spacing: 4

            Text {
                id: nodeCaption

                text: "已选节点"
                font.pixelSize: 16
                font.bold: true
                color: Qt.rgba(0, 0, 0, 0.5)
            }
            Text {
                objectName: "nodeLine"
                width: parent.width
                text: vm.nodeLine
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.description: "已选节点"
                font.pixelSize: 18
                font.bold: true
                elide: Text.ElideRight
                color: "#000100"
            }
        }
        TapControl {
            objectName: "nodeLineControl"
            x: nodeColumn.x
            y: nodeColumn.y
            width: nodeColumn.width
            height: nodeColumn.height
            text: nodeCaption.text + " " + vm.nodeLine
            onActivated: vm.nodeSelectionTap()
        }

        EditionImage {
            objectName: "connectButton"
            x: lower.width - 16 - 109
            width: 109
            height: 109
            source: page.asset(vm.running ? "bg_after_acc.png" : "bg_before_acc.png")
            fallback: Component {
                Rectangle {
                    radius: width / 2
                    color: vm.running ? "#FFB700" : "#040710"
                    border.width: 6
                    border.color: "white"

                    Text {
                        anchors.centerIn: parent
                        text: vm.running ? "ON" : "GO"
                        color: "white"
                        font.pixelSize: 26
                        font.bold: true
                    }
                }
            }

            TapControl {
                objectName: "connectControl"
                anchors.fill: parent
                ringRadius: width / 2
                // The button is the connection's state: its name says it.
                text: L10n.revision >= 0 ? L10n.tr(vm.stateKey) : ""
                onActivated: vm.connectTap()
            }
        }
    }

    component RenewButton: Rectangle {
        id: renew

        signal tapped

        radius: 10
        color: "#FFC327"

        Row {
            anchors.centerIn: parent
            spacing: 13

            LineIcon {
                name: "crown"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: renewLabel

                text: "续费会员"
                font.pixelSize: 18
                font.bold: true
                color: "black"
            }
        }
        TapControl {
            objectName: "renewControl"
            anchors.fill: parent
            text: renewLabel.text
            ringRadius: renew.radius
            onActivated: renew.tapped()
        }
    }

    component ShareButton: Rectangle {
        id: share

        signal tapped

        radius: 12
        color: "#040710"

        Row {
            anchors.centerIn: parent
            spacing: 12

            LineIcon {
                name: "share"
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: shareLabel

                text: "分享"
                font.pixelSize: 18
                font.bold: true
                color: "white"
            }
        }
        TapControl {
            objectName: "shareControl"
            anchors.fill: parent
            text: shareLabel.text
            ringRadius: share.radius
            onActivated: share.tapped()
        }
    }
}
