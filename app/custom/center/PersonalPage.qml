import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Custom.Center
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Widgets

// The account centre: the header by account kind, the plan card, the quick
// actions, the service grid and the version line, in one white scrolling
// column; the body moves 85 px up so the card overlaps the header.
Item {
    id: page

    objectName: "personalPage"
    readonly property alias model: vm

    function asset(name) {
        return AccountPages.asset("assets/images/custom/" + name);
    }

    PersonalPageModel {
        id: vm

        flows: AccountPages.flows
        navigator: Hosts.navigator
        messages: Hosts.messages
        dialogs: Hosts.dialogs
        route: page.RouteScope.effectiveRoute
    }

    Rectangle {
        anchors.fill: parent
        color: "white"
    }
    Flickable {
        id: flick

        anchors.fill: parent
        contentHeight: column.height - 85
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column

            width: flick.width

            // Header.
            Rectangle {
                objectName: "personalHeader"
                width: parent.width
                height: headerColumn.height + 100
                color: vm.olive ? "#C7D062" : "#FBD029"
                radius: 30

                Rectangle {
                    // Square upper corners.
                    width: parent.width
                    height: 40
                    color: parent.color
                }

                Column {
                    id: headerColumn

                    width: parent.width

                    BriselTitleBarSafeArea {
                        width: parent.width

                        Item {
                            width: parent.width
                            height: 38

                            EditionImageButton {
                                objectName: "personalBack"
                                x: 16
                                width: 38
                                height: 38
                                imageSize: 38
                                source: page.asset("ic_back_brisel.png")
                                fallbackIcon: "back"
                                label: "back"
                                onTapped: vm.back()
                            }
                            Text {
                                anchors.centerIn: parent
                                text: "个人中心"
                                font.pixelSize: 18
                                font.bold: true
                                color: "#000100"
                            }
                        }
                    }
                    Item {
                        width: 1
                        height: 32
                    }
                    RowLayout {
                        x: 16
                        width: parent.width - 32
                        spacing: 13

                        EditionImage {
                            Layout.preferredWidth: 60
                            Layout.preferredHeight: 60
                            source: page.asset(vm.loggedOutAvatar ? "ic_personal_avatar_nologin.png"
                                                                  : "ic_personal_avatar.png")
                            fallback: Component {
                                Rectangle {
                                    radius: 30
                                    color: "white"
                                    CenterIcon {
                                        anchors.centerIn: parent
                                        width: 34
                                        height: 34
                                        name: "person"
                                        color: "#666666"
                                    }
                                }
                            }
                        }
                        Column {
                            Layout.fillWidth: true
                            spacing: 4

                            Text {
                                objectName: "accountKind"
                                text: vm.accountKind
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                visible: text.length > 0
                                font.pixelSize: 14
                                color: Qt.rgba(0, 0, 0, 0.5)
                            }
                            Text {
                                objectName: "displayName"
                                width: parent.width
                                text: vm.displayName
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                font.pixelSize: 20
                                font.bold: true
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: "#000100"
                            }
                        }
                        Rectangle {
                            objectName: "accountPill"
                            visible: vm.hasUser
                            Layout.preferredWidth: pillLabel.implicitWidth + 28
                            Layout.preferredHeight: 32
                            radius: 43
                            color: "#1A1A1A"
                            opacity: vm.pillDim ? 0.5 : 1

                            Text {
                                id: pillLabel

                                anchors.centerIn: parent
                                text: vm.pillText
                                font.pixelSize: 14
                                font.bold: true
                                color: "#FBD029"
                            }
                            TapControl {
                                objectName: "accountPillControl"
                                anchors.fill: parent
                                text: pillLabel.text
                                ringRadius: height / 2
                                onActivated: vm.pillTapped()
                            }
                        }
                    }
                }
            }

            // Body, moved up under the header's curve.
            Column {
                id: body

                width: parent.width
                transform: Translate {
                    y: -85
                }

                // Plan card.
                Rectangle {
                    objectName: "planCard"
                    x: 16
                    width: parent.width - 32
                    height: Math.max(140, cardColumn.implicitHeight + 32)
                    radius: 15
                    color: vm.member ? "#FCF0D7" : "#D4D4D4"
                    clip: true

                    Text {
                        objectName: "planWatermark"
                        visible: vm.member
                        anchors.right: parent.right
                        y: cardColumn.y + cardColumn.height + 30 - height / 2
                        text: vm.watermark
                        font.pixelSize: 80
                        font.bold: true
                        color: Qt.rgba(1, 1, 1, 0.4)
                    }
                    Column {
                        id: cardColumn

                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 8

                        RowLayout {
                            width: parent.width
                            spacing: 5

                            EditionImage {
                                visible: vm.member
                                Layout.preferredWidth: 24
                                Layout.preferredHeight: 24
                                source: page.asset("ic_left_vip.png")
                                fallback: Component {
                                    CenterIcon {
                                        name: "premium"
                                        color: "#C08A00"
                                    }
                                }
                            }
                            Text {
                                objectName: "planTitle"
                                Layout.fillWidth: true
                                text: vm.planTitle
                                font.pixelSize: 20
                                font.bold: true
                                color: "#000100"
                            }
                            Rectangle {
                                objectName: "renewPill"
                                visible: !vm.hidePurchase
                                Layout.preferredWidth: renewLabel.implicitWidth + 28
                                Layout.preferredHeight: 30
                                radius: 43
                                color: "#1A1A1A"

                                Text {
                                    id: renewLabel

                                    anchors.centerIn: parent
                                    text: vm.renewText
                                    font.pixelSize: 14
                                    font.bold: true
                                    color: vm.member ? "#FCF0D7" : "#D5D5D5"
                                }
                                TapControl {
                                    objectName: "renewPillControl"
                                    anchors.fill: parent
                                    text: renewLabel.text
                                    ringRadius: height / 2
                                    onActivated: vm.openShop()
                                }
                            }
                        }
                        Row {
                            opacity: vm.member ? 1 : 0.5

                            Text {
                                anchors.baseline: remainingText.baseline
                                text: "剩余时长："
                                font.pixelSize: 14
                                color: "#000100"
                            }
                            Text {
                                id: remainingText

                                objectName: "remaining"
                                text: vm.remaining
                                font.pixelSize: 20
                                font.bold: true
                                color: "#000100"
                            }
                        }
                        Item {
                            width: parent.width
                            height: 21

                            Rectangle {
                                y: 10
                                width: parent.width
                                height: 1
                                color: Qt.rgba(0, 0, 0, 0.2)
                            }
                        }
                        Text {
                            text: "邀请好友得免费会员时长 >>>"
                            font.pixelSize: 14
                            color: Qt.rgba(0, 0, 0, 0.5)
                            TapControl {
                                objectName: "inviteLink"
                                anchors.fill: parent
                                role: Accessible.Link
                                text: parent.text
                                onActivated: vm.openShare()
                            }
                        }
                    }
                }
                Item {
                    width: 1
                    height: 18
                }
                // Quick actions.
                Rectangle {
                    x: 16
                    width: parent.width - 32
                    height: 90
                    radius: 15
                    color: "white"
                    border.color: "#EEEEEE"

                    Row {
                        anchors.fill: parent

                        QuickAction {
                            objectName: "quickCustomerService"
                            width: parent.width / 2
                            height: parent.height
                            icon: "ic_personal_customer.png"
                            label: "在线客服"
                            onTapped: vm.openCustomerService()
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 1
                            height: 35
                            color: "#E0E0E0"
                        }
                        QuickAction {
                            objectName: "quickBuy"
                            width: parent.width / 2 - 1
                            height: parent.height
                            icon: "ic_nav_buy.png"
                            label: "购买订阅"
                            onTapped: vm.openShop()
                        }
                    }
                }
                Item {
                    width: 1
                    height: 32
                }
                Text {
                    x: 16
                    text: "服务选项"
                    font.pixelSize: 16
                    font.bold: true
                    color: "#000100"
                }
                Item {
                    width: 1
                    height: 12
                }
                Grid {
                    objectName: "serviceGrid"
                    x: 16
                    width: parent.width - 32
                    columns: 3

                    Repeater {
                        model: vm.tiles

                        Rectangle {
                            id: tile

                            required property var modelData
                            required property int index

                            width: (parent.width) / 3
                            height: tileColumn.implicitHeight + 30
                            radius: 12
                            color: "white"

                            Column {
                                id: tileColumn

                                anchors.centerIn: parent
                                spacing: 10

                                EditionImage {
                                    Accessible.ignored: true
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 36
                                    height: 36
                                    source: page.asset(tile.modelData.icon)
                                    fallback: Component {
                                        LineIcon {
                                            name: "help"
                                            color: "#666666"
                                        }
                                    }
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: tile.modelData.label
                                    font.pixelSize: 13
                                    font.bold: true
                                    color: "#666666"
                                }
                            }
                            TapControl {
                                objectName: "serviceTile" + tile.index
                                anchors.fill: parent
                                text: tile.modelData.label
                                ringRadius: tile.radius
                                onActivated: vm.activateTile(tile.modelData.action)
                            }
                        }
                    }
                }
                Item {
                    width: 1
                    height: 30
                }
                Text {
                    objectName: "versionLine"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: vm.versionLine
                    font.pixelSize: 13
                    color: "#666666"
                }
                Item {
                    width: 1
                    height: 30
                }
            }
        }
    }

    component QuickAction: Item {
        id: action

        property string icon
        property string label
        signal tapped

        Column {
            anchors.centerIn: parent
            spacing: 6

            EditionImage {
                Accessible.ignored: true
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36
                height: 36
                source: AccountPages.asset("assets/images/custom/" + action.icon)
                fallback: Component {
                    LineIcon {
                        name: "help"
                        color: "#666666"
                    }
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: action.label
                font.pixelSize: 13
                font.bold: true
                color: "#666666"
            }
        }
        TapControl {
            anchors.fill: parent
            text: action.label
            ringRadius: 15
            onActivated: action.tapped()
        }
    }
}
