import QtQuick
import QtQuick.Controls
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Widgets

// The invitation page: figures, invite code, the rules with a QR code of the
// invite link, and the two ways to share it (a text, a poster).
Item {
    id: page

    objectName: "sharePage"
    // The page's view model (tests).
    readonly property alias model: vm

    SharePageModel {
        id: vm

        flows: AccountPages.flows
        navigator: Hosts.navigator
        messages: Hosts.messages
        dialogs: Hosts.dialogs
        route: page.RouteScope.effectiveRoute
    }

    function asset(name) {
        return AccountPages.asset("assets/images/custom/" + name);
    }

    Rectangle {
        anchors.fill: parent
        color: "#FFF4D6"
    }
    EditionImage {
        anchors.fill: parent
        source: page.asset("bg_share.png")
        fillMode: Image.PreserveAspectCrop
    }

    BriselTitleBarSafeArea {
        id: titleStrip

        width: parent.width

        Item {
            width: parent.width
            height: 38

            FocusButton {
                objectName: "shareBack"
                x: 21
                width: 38
                height: 38
                radius: 19
                label: "back"
                onActivated: vm.back()

                EditionImage {
                    anchors.fill: parent
                    source: page.asset("ic_back_brisel.png")
                    fallback: Component {
                        LineIcon {
                            name: "back"
                        }
                    }
                }
            }
            Text {
                anchors.centerIn: parent
                text: "我的邀请"
                font.pixelSize: 22
                font.bold: true
                color: "#000100"
            }
        }
    }

    Item {
        id: body

        anchors.top: titleStrip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        CommonBusyIndicator {
            objectName: "shareLoading"
            anchors.centerIn: parent
            busy: visible
            visible: vm.state === "loading"
        }

        Column {
            objectName: "shareError"
            anchors.centerIn: parent
            visible: vm.state === "error"
            spacing: 12

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: vm.errorText
                font.pixelSize: 14
                color: "#000100"
            }
            FocusButton {
                objectName: "shareRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                width: retryLabel.implicitWidth + 24
                height: 36
                radius: 8
                label: retryLabel.text
                onActivated: vm.refresh()

                Text {
                    id: retryLabel

                    anchors.centerIn: parent
                    text: "重试"
                    font.pixelSize: 14
                    color: "#6750A4"
                }
            }
        }

        Flickable {
            id: scroller

            objectName: "shareContent"
            anchors.fill: parent
            visible: vm.state === "loaded"
            contentHeight: content.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Item {
                id: content

                width: scroller.width
                height: rules.y + rules.height + 70 + 60 + 23 + 60 + 36

                EditionImage {
                    id: avatar

                    objectName: "shareAvatar"
                    x: (parent.width - 70) / 2
                    y: 31
                    width: 70
                    height: 70
                    source: page.asset("ic_invite_avatar.png")
                    fallback: Component {
                        Rectangle {
                            radius: width / 2
                            color: Qt.rgba(1, 0.718, 0, 0.2)

                            LineIcon {
                                anchors.centerIn: parent
                                width: 40
                                height: 40
                                name: "person"
                                color: "#FFB700"
                            }
                        }
                    }
                }

                // The figures card overlaps the avatar's slot by 35 px.
                Item {
                    id: figures

                    y: avatar.y + avatar.height - 35
                    width: parent.width
                    height: 182

                    EditionImage {
                        anchors.fill: parent
                        source: page.asset("bg_invite_top.png")
                        fillMode: Image.Stretch
                        fallback: Component {
                            Rectangle {
                                radius: 16
                                color: "white"
                            }
                        }
                    }
                    Column {
                        y: 53
                        width: parent.width
                        spacing: 22

                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "推荐朋友获取奖励"
                            font.pixelSize: 14
                            color: "#CC4C4C4C"
                        }
                        HalvesRow {
                            first: Figure {
                                objectName: "inviteNum"
                                value: vm.inviteNum
                                unit: "人"
                                caption: "成功推荐"
                            }
                            second: Figure {
                                objectName: "inviteMoney"
                                value: vm.inviteMoney
                                unit: "元"
                                caption: "当前奖励"
                            }
                        }
                    }
                }

                Item {
                    id: codeCard

                    y: figures.y + 35 + figures.height + 10
                    width: parent.width
                    height: 110

                    EditionImage {
                        anchors.fill: parent
                        source: page.asset("bg_invite_code.png")
                        fillMode: Image.Stretch
                        fallback: Component {
                            Rectangle {
                                radius: 16
                                color: "#FFFBEA"
                            }
                        }
                    }
                    HalvesRow {
                        anchors.verticalCenter: parent.verticalCenter
                        first: Figure {
                            objectName: "inviteCode"
                            value: vm.code
                            caption: "邀请码"
                        }
                        second: Figure {
                            value: "20%"
                            caption: "返利比例"
                        }
                    }
                }

                Rectangle {
                    id: rules

                    x: 18
                    y: codeCard.y + codeCard.height + 10
                    width: parent.width - 36
                    height: Math.max(rulesRow.implicitHeight, 0) + 24
                    radius: 13
                    color: "#F0F0F0"

                    Row {
                        id: rulesRow

                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 17

                        QrCode {
                            objectName: "shareQr"
                            visible: vm.link !== ""
                            width: 92
                            height: 92
                            text: vm.link
                            quietZone: 1
                            background: "#F0F0F0"
                        }
                        Text {
                            width: parent.width - (vm.link !== "" ? 92 + 17 : 0)
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            font.bold: true
                            color: "#000100"
                            text: "规则:好友通过您分享链接注册账号或者在APP内注册账号填写您的邀请码，即算推荐成功;当他每次获得会员时，您都可获得奖励!此活动于Apple Inc.无关"
                        }
                    }
                }

                Pill {
                    objectName: "posterShareButton"
                    x: 18
                    y: rules.y + rules.height + 70
                    width: parent.width - 36
                    height: 60
                    label: "海报分享"
                    fontSize: 18
                    onActivated: vm.posterShare()
                }
                Pill {
                    objectName: "linkShareButton"
                    x: 18
                    y: rules.y + rules.height + 70 + 60 + 23
                    width: parent.width - 36
                    height: 60
                    label: "链接分享"
                    fontSize: 18
                    dark: true
                    onActivated: vm.linkShare()
                }
            }
        }
    }

    // The share text: a tap outside closes it.
    Popup {
        id: shareDialog

        objectName: "shareDialog"
        parent: Overlay.overlay
        visible: vm.shareDialogOpen
        onClosed: vm.closeShareDialog()
        onOpened: copyButton.forceActiveFocus()
        modal: true
        dim: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        x: (parent.width - width) / 2
        y: Math.max(0, (parent.height - height) / 2)
        width: Math.min(340, page.width - 40)
        padding: 0
        background: Item {}
        Overlay.modal: Rectangle {
            color: Qt.rgba(0, 0, 0, 0.54)
        }

        contentItem: Column {
            spacing: 30

            Rectangle {
                width: shareDialog.width
                height: shareColumn.implicitHeight
                radius: 18
                color: "white"

                Column {
                    id: shareColumn

                    width: parent.width

                    DialogHeader {
                        title: "推荐文案"
                    }
                    Item {
                        width: parent.width
                        height: Math.max(200, shareTextItem.implicitHeight + 40)

                        Text {
                            id: shareTextItem

                            objectName: "shareText"
                            x: 20
                            y: 20
                            width: parent.width - 40
                            wrapMode: Text.WrapAnywhere
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            lineHeight: 1.4
                            text: vm.shareText
                        }
                    }
                    Item {
                        width: 1
                        height: 24
                    }
                    Pill {
                        id: copyButton

                        objectName: "copyShareTextButton"
                        x: 20
                        width: parent.width - 40
                        height: 58
                        radius: 30
                        label: "复制推荐文案"
                        onActivated: vm.copyShareText()
                    }
                    Item {
                        width: 1
                        height: 16
                    }
                    Pill {
                        objectName: "shareNowButton"
                        x: 20
                        width: parent.width - 40
                        height: 58
                        radius: 30
                        outlined: true
                        label: "立即分享"
                        onActivated: vm.shareNow()
                    }
                    Item {
                        width: 1
                        height: 20
                    }
                }
            }
            CloseButton {
                objectName: "shareDialogClose"
                onActivated: vm.closeShareDialog()
            }
        }
    }

    // The poster: only its close button (or Escape) closes it.
    Popup {
        id: posterDialog

        objectName: "posterDialog"
        parent: Overlay.overlay
        visible: vm.posterDialogOpen
        onClosed: vm.closePosterDialog()
        onOpened: posterShareButton.forceActiveFocus()
        modal: true
        dim: true
        closePolicy: Popup.CloseOnEscape
        x: (parent.width - width) / 2
        y: Math.max(0, (parent.height - height) / 2)
        width: 340
        padding: 0
        background: Item {}
        Overlay.modal: Rectangle {
            color: Qt.rgba(0, 0, 0, 0.54)
        }

        contentItem: Column {
            spacing: 30

            Item {
                width: 340
                height: posterColumn.implicitHeight

                EditionImage {
                    anchors.fill: parent
                    source: page.asset("bg_share_poster_dialog.png")
                    fillMode: Image.Stretch
                    fallback: Component {
                        Rectangle {
                            radius: 18
                            color: "#FBD029"
                        }
                    }
                }
                Column {
                    id: posterColumn

                    width: parent.width
                    topPadding: 40

                    // The captured area.
                    Item {
                        id: poster

                        objectName: "poster"
                        width: 340
                        height: 408

                        EditionImage {
                            anchors.fill: parent
                            source: page.asset("bg_share_download.png")
                            fillMode: Image.Stretch
                            fallback: Component {
                                Rectangle {
                                    color: "#FFF4D6"

                                    BrandMark {
                                        anchors.centerIn: parent
                                        anchors.verticalCenterOffset: -60
                                        width: 120
                                        height: 120
                                    }
                                }
                            }
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 60
                            spacing: 13

                            Item {
                                width: 52
                                height: 48

                                QrCode {
                                    objectName: "posterQr"
                                    anchors.centerIn: parent
                                    width: 48
                                    height: 48
                                    text: vm.link
                                    quietZone: 1
                                }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "扫码下载 扫码即用\n专属二维码 按住扫码"
                                font.pixelSize: 14
                                color: "#000100"
                            }
                        }
                    }
                    Item {
                        width: 1
                        height: 10
                    }
                    Pill {
                        id: posterShareButton

                        objectName: "posterDialogShareButton"
                        x: 18
                        width: parent.width - 36
                        height: 45
                        label: "海报分享"
                        onActivated: vm.sharePoster(poster)
                    }
                    Item {
                        width: 1
                        height: 23
                    }
                    Pill {
                        objectName: "savePosterButton"
                        x: 18
                        width: parent.width - 36
                        height: 45
                        dark: true
                        label: "保存相册"
                        onActivated: vm.savePoster(poster)
                    }
                    Item {
                        width: 1
                        height: 30
                    }
                }
            }
            CloseButton {
                objectName: "posterDialogClose"
                onActivated: vm.closePosterDialog()
            }
        }
    }

    // A focusable tap target: Return, Enter, Space and the accessible press
    // act like a tap; `label` is its accessible name.
    component FocusButton: Rectangle {
        id: focusButton

        property string label
        signal activated

        color: "transparent"
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: focusButton.label
        Accessible.onPressAction: focusButton.activated()
        border.width: activeFocus ? 2 : 0
        border.color: "#000100"

        TapHandler {
            onTapped: focusButton.activated()
        }
        Keys.onReturnPressed: focusButton.activated()
        Keys.onEnterPressed: focusButton.activated()
        Keys.onSpacePressed: focusButton.activated()
    }

    component Pill: FocusButton {
        id: pill

        property bool dark: false
        property bool outlined: false
        property int fontSize: 16

        radius: 40
        color: outlined ? "white" : dark ? "#040710" : "#FFC327"
        border.width: activeFocus ? 3 : outlined ? 1.5 : 0
        border.color: activeFocus && dark ? "#FFC327" : "#040710"

        Text {
            anchors.centerIn: parent
            text: pill.label
            font.pixelSize: pill.fontSize
            font.bold: !pill.dark || pill.fontSize < 18 ? true : false
            color: pill.dark ? "white" : "#000100"
        }
    }

    component CloseButton: FocusButton {
        label: "close"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 55
        height: 55
        radius: 27.5

        EditionImage {
            anchors.fill: parent
            source: page.asset("ic_close_left_nav.png")
            fallback: Component {
                Rectangle {
                    radius: width / 2
                    color: "white"

                    LineIcon {
                        anchors.centerIn: parent
                        width: 30
                        height: 30
                        name: "close"
                    }
                }
            }
        }
    }

    component DialogHeader: Rectangle {
        id: header

        property string title

        width: parent.width
        height: 60
        radius: 18
        color: Qt.rgba(0.984, 0.816, 0.161, 0.56)

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 18
            color: parent.color
        }
        Text {
            anchors.centerIn: parent
            text: header.title
            font.pixelSize: 20
            font.bold: true
            color: "#000100"
        }
    }

    component HalvesRow: Row {
        id: halves

        property Component first
        property Component second

        width: parent ? parent.width : 0

        Loader {
            width: (halves.width - 1) / 2
            sourceComponent: halves.first
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 32
            color: "#D8D8D8"
        }
        Loader {
            width: (halves.width - 1) / 2
            sourceComponent: halves.second
        }
    }

    component Figure: Column {
        id: figure

        property string value
        property string unit
        property string caption

        spacing: 4

        Row {
            anchors.horizontalCenter: parent.horizontalCenter

            Text {
                id: figureValue

                objectName: "figureValue"
                text: figure.value
                textFormat: Text.PlainText
                font.pixelSize: 24
                font.bold: true
                color: "#000100"
            }
            Text {
                anchors.baseline: figureValue.baseline
                visible: text !== ""
                text: figure.unit
                font.pixelSize: 12
                color: "#CC4C4C4C"
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: figure.caption
            font.pixelSize: 12
            color: "#CC4C4C4C"
        }
    }
}
