import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Custom.Center
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Widgets

// The storefront: the yellow title bar and level tabs, then the plan cards,
// the coupon box, the payment methods and the privilege table in a white
// scrolling column, and the bottom bar with the total and "确认付款".
Item {
    id: page

    objectName: "shopPage"
    readonly property alias model: vm

    function asset(name) {
        return AccountPages.asset("assets/images/custom/" + name);
    }

    ShopPageModel {
        id: vm

        flows: AccountPages.flows
        navigator: Hosts.navigator
        messages: Hosts.messages
        dialogs: Hosts.dialogs
        route: page.RouteScope.effectiveRoute
        onClearCouponInput: couponField.text = ""
    }

    Rectangle {
        anchors.fill: parent
        color: "white"
    }
    Rectangle {
        id: header

        width: parent.width
        height: titleBar.height + 16 + 48
        color: "#FDD835"

        BriselTitleBarSafeArea {
            id: titleBar

            width: parent.width

            Item {
                width: parent.width
                height: 48

                EditionImageButton {
                    objectName: "shopBack"
                    x: 5
                    y: 5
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
                    text: "成为会员"
                    font.pixelSize: 22
                    font.bold: true
                    color: "#000100"
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
        }
        Row {
            objectName: "shopTabs"
            y: titleBar.height + 16
            width: parent.width

            Repeater {
                model: ["VIP", "高级VIP", "超级VIP"]

                Rectangle {
                    required property string modelData
                    required property int index

                    width: header.width / 3
                    height: 48
                    radius: 15
                    color: vm.selectedTab === index ? "white" : "#FDD835"

                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 15
                        color: parent.color
                    }
                    Text {
                        anchors.centerIn: parent
                        text: modelData
                        font.pixelSize: 16
                        font.bold: true
                        color: "black"
                    }
                    TapControl {
                        anchors.fill: parent
                        role: Accessible.PageTab
                        chosen: vm.selectedTab === index
                        text: modelData
                        ringRadius: 15
                        onActivated: vm.selectTab(index)
                    }
                }
            }
        }
    }

    CommonBusyIndicator {
        anchors.centerIn: parent
        visible: vm.phase === "loading"
        busy: visible
    }
    Column {
        objectName: "shopError"
        visible: vm.phase === "error"
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 12

        Text {
            width: parent.width
            text: vm.errorText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "black"
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "重试"
            flat: true
            onClicked: vm.reload()
        }
    }

    Flickable {
        id: flick

        visible: vm.phase === "loaded"
        y: header.height
        width: parent.width
        height: parent.height - header.height - bottomBar.height
        contentHeight: content.height + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content

            width: flick.width

            Item {
                width: 1
                height: 20
            }
            // Plans of the selected tab.
            ListView {
                objectName: "planList"
                visible: count > 0
                x: 16
                width: parent.width - 32
                height: 150
                orientation: ListView.Horizontal
                spacing: 5
                clip: true
                // By count: a choice changes the plans' values, not their
                // cards, so the card chosen by keyboard keeps the focus.
                model: vm.plans.length

                delegate: Rectangle {
                    id: card

                    required property int index
                    readonly property var modelData: vm.plans[index] || ({
                            "name": "",
                            "price": "",
                            "perDay": "",
                            "gift": "",
                            "selected": false
                        })

                    width: 150
                    height: 150
                    radius: 20
                    color: "white"
                    border.width: modelData.selected ? 1.5 : 2
                    border.color: modelData.selected ? "#FF4D4F" : "#CCCCCC"
                    clip: true

                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 16
                        spacing: 0

                        Text {
                            id: planName

                            width: parent.width
                            text: card.modelData.name
                            font.pixelSize: 14
                            font.bold: true
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Item {
                            width: 1
                            height: 8
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter

                            Text {
                                anchors.baseline: priceText.baseline
                                text: "¥ "
                                font.pixelSize: 12
                                font.bold: true
                            }
                            Text {
                                id: priceText

                                text: card.modelData.price
                                font.pixelSize: 17
                                font.bold: true
                            }
                        }
                        Item {
                            width: 1
                            height: 4
                            visible: card.modelData.perDay.length > 0
                        }
                        Text {
                            visible: card.modelData.perDay.length > 0
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: card.modelData.perDay
                            font.pixelSize: 11
                            color: "#999999"
                        }
                    }
                    Rectangle {
                        // The gift ribbon over the bottom-left corner.
                        visible: card.modelData.gift.length > 0
                        y: parent.height - height - 1
                        width: Math.min(150, giftText.implicitWidth + 16)
                        height: giftText.implicitHeight + 8
                        radius: 20
                        color: "#FF4D4F"

                        Rectangle {
                            // Square top-left and bottom-right corners.
                            width: 20
                            height: 20
                            color: parent.color
                        }
                        Rectangle {
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            width: 20
                            height: 20
                            color: parent.color
                        }
                        Text {
                            id: giftText

                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, 150 - 16)
                            text: card.modelData.gift
                            font.pixelSize: 10
                            color: "white"
                            elide: Text.ElideRight
                        }
                    }
                    TapControl {
                        objectName: "planControl"
                        anchors.fill: parent
                        role: Accessible.RadioButton
                        chosen: card.modelData.selected
                        text: planName.text + " ¥ " + card.modelData.price
                        Accessible.description: card.modelData.gift
                        ringRadius: 12
                        onActivated: vm.selectPlan(card.index)
                    }
                }
            }
            Item {
                visible: vm.plans.length === 0
                width: parent.width
                height: 120

                Text {
                    anchors.centerIn: parent
                    text: "暂无商品"
                    color: "#999999"
                }
            }
            // Coupon.
            Column {
                x: 16
                width: parent.width - 32
                topPadding: 16
                spacing: 4

                RowLayout {
                    width: parent.width

                    Column {
                        Layout.fillWidth: true
                        spacing: 4

                        Text {
                            text: "优惠券"
                            font.pixelSize: 16
                            font.bold: true
                        }
                        Text {
                            objectName: "couponHint"
                            text: vm.couponHint
                            font.pixelSize: 12
                            color: "grey"
                        }
                    }
                    Rectangle {
                        objectName: "couponBadge"
                        visible: vm.couponApplied
                        Layout.preferredWidth: badgeText.implicitWidth + 16
                        Layout.preferredHeight: badgeText.implicitHeight + 6
                        radius: height / 2
                        color: "#FFF4C2"

                        Text {
                            id: badgeText

                            anchors.centerIn: parent
                            text: "已使用"
                            font.pixelSize: 11
                            font.bold: true
                            color: "#8A5A00"
                        }
                    }
                }
                Item {
                    width: 1
                    height: 12
                }
                Rectangle {
                    width: parent.width
                    height: 52
                    radius: 18
                    color: "white"
                    border.color: "#EEEEEE"

                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 4
                        spacing: 4

                        TextField {
                            id: couponField

                            objectName: "couponField"
                            Layout.fillWidth: true
                            enabled: !vm.couponApplied
                            placeholderText: "请输入优惠券码"
                            Accessible.name: placeholderText
                            font.pixelSize: 14
                            background: Item {}
                            onAccepted: vm.couponAction(text)
                        }
                        Rectangle {
                            objectName: "couponButton"
                            Layout.preferredHeight: 44
                            Layout.preferredWidth: Math.max(74, couponButtonText.implicitWidth + 32)
                            radius: 40
                            color: vm.couponApplied ? "white" : "#FBBF24"
                            border.width: vm.couponApplied ? 1.2 : 0
                            border.color: "#F2C94C"

                            Text {
                                id: couponButtonText

                                anchors.centerIn: parent
                                text: vm.couponApplied ? "移除" : "校验"
                                font.pixelSize: 14
                                font.bold: true
                            }
                            TapControl {
                                objectName: "couponControl"
                                anchors.fill: parent
                                text: couponButtonText.text
                                ringRadius: 22
                                onActivated: vm.couponAction(couponField.text)
                            }
                        }
                    }
                }
            }
            // Payment.
            Column {
                x: 16
                width: parent.width - 32
                topPadding: 16
                spacing: 12

                Text {
                    text: "支付方式"
                    font.pixelSize: 16
                    font.bold: true
                }
                Repeater {
                    model: [
                        {"label": "支付宝", "code": "alipay", "icon": "ic_alipay.png", "color": "#1677FF"},
                        {"label": "微信支付", "code": "wechat", "icon": "ic_wechat.png", "color": "#07C160"}
                    ]

                    Rectangle {
                        id: option

                        required property var modelData

                        width: parent.width
                        height: 50
                        radius: 20
                        color: "white"
                        border.width: vm.paymentMethod === modelData.code ? 1.5 : 1
                        border.color: vm.paymentMethod === modelData.code ? "#FF4D4F" : "#EEEEEE"

                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 15
                            spacing: 12

                            EditionImage {
                                width: 20
                                height: 20
                                source: page.asset(option.modelData.icon)
                                fallback: Component {
                                    Rectangle {
                                        radius: 5
                                        color: option.modelData.color
                                    }
                                }
                            }
                            Text {
                                text: option.modelData.label
                                font.pixelSize: 14
                                font.bold: true
                            }
                        }
                        TapControl {
                            anchors.fill: parent
                            role: Accessible.RadioButton
                            chosen: vm.paymentMethod === option.modelData.code
                            text: option.modelData.label
                            ringRadius: 20
                            onActivated: vm.setPaymentMethod(option.modelData.code)
                        }
                    }
                }
            }
            // Privileges.
            Column {
                x: 16
                width: parent.width - 32
                topPadding: 24
                spacing: 12

                Text {
                    text: "会员特权对比"
                    font.pixelSize: 16
                    font.bold: true
                }
                Rectangle {
                    objectName: "privilegeTable"
                    width: parent.width
                    height: table.height
                    radius: 16
                    color: "white"
                    border.color: "#EEEEEE"
                    clip: true

                    Row {
                        id: table

                        Repeater {
                            model: [
                                ["", "访问速度", "流量", "专属线路", "在线客服", "全球流媒体", "隐私加密", "电脑手机"],
                                ["VIP", "流畅", "100G", "✗", "7*24", "✓", "✓", "支持"],
                                ["高级VIP", "流畅", "260G", "✓", "7*24", "✓", "✓", "支持"],
                                ["超级VIP", "高速", "600G", "✓", "7*24", "✓", "✓", "支持"]
                            ]

                            Rectangle {
                                id: column

                                required property var modelData
                                required property int index

                                width: (table.parent.width) / 4
                                height: cells.height + 20
                                color: index > 0 && vm.selectedTab === index - 1 ? "#FDD835" : "white"
                                radius: 16

                                Column {
                                    id: cells

                                    y: 10
                                    width: parent.width
                                    spacing: 5

                                    Repeater {
                                        model: column.modelData

                                        Item {
                                            required property string modelData
                                            required property int index

                                            width: cells.width
                                            height: 30

                                            Text {
                                                visible: modelData !== "✓" && modelData !== "✗"
                                                anchors.centerIn: parent
                                                text: modelData
                                                font.pixelSize: index === 0 ? 16 : 14
                                                font.bold: index === 0 && column.index > 0
                                                lineHeight: 1.1
                                                color: "black"
                                            }
                                            LineIcon {
                                                visible: modelData === "✓"
                                                anchors.centerIn: parent
                                                width: 24
                                                height: 24
                                                name: "check"
                                                color: "#FF4D4F"
                                            }
                                            CloseCircleIcon {
                                                visible: modelData === "✗"
                                                anchors.centerIn: parent
                                                width: 24
                                                height: 24
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Bottom bar.
    Rectangle {
        id: bottomBar

        objectName: "shopBottomBar"
        visible: vm.phase === "loaded"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 40 + Math.max(totalColumn.implicitHeight, 44)
        radius: 10
        color: "white"
        border.color: "#EEEEEE"

        Column {
            id: totalColumn

            x: 20
            anchors.verticalCenter: parent.verticalCenter

            Text {
                objectName: "shopTotal"
                text: vm.totalText
                font.pixelSize: 18
                font.bold: true
                color: "#FFB700"
            }
            Text {
                objectName: "shopOriginal"
                visible: vm.couponApplied
                text: vm.originalText
                font.pixelSize: 12
                font.strikeout: true
                color: "#999999"
            }
        }
        Rectangle {
            objectName: "payButton"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            width: payText.implicitWidth + 30
            height: payText.implicitHeight + 16
            radius: height / 2
            color: "#FBBF24"
            opacity: vm.canPay || vm.paying ? 1 : 0.6

            Text {
                id: payText

                anchors.centerIn: parent
                text: "确认付款"
                font.pixelSize: 18
                font.bold: true
            }
            TapControl {
                objectName: "payControl"
                anchors.fill: parent
                text: payText.text
                ringRadius: parent.radius
                // Stays in the Tab chain while nothing can be paid yet.
                inert: !vm.canPay
                onActivated: vm.pay()
            }
        }
    }
}
