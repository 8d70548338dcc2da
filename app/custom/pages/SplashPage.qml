import QtQuick
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Widgets

// The first screen: logo, name, slogan and the start-up phase chip. The
// start-up sequence starts after the first frame; its outcome opens home or
// login alone, or the "初始化失败" dialog.
Rectangle {
    id: page

    objectName: "splashPage"
    // The page's view model (tests).
    readonly property alias model: vm
    color: "#FFB700"

    // The sequence waits for this (the client's own start-up) and the first
    // frame.
    property bool ready: true
    property bool framed: false

    onReadyChanged: if (ready && framed)
        vm.start()

    SplashPageModel {
        id: vm

        flows: AccountPages.flows
        navigator: Hosts.navigator
        messages: Hosts.messages
        dialogs: Hosts.dialogs
        route: page.RouteScope.effectiveRoute
    }

    Column {
        anchors.centerIn: parent

        EditionImage {
            objectName: "splashLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 125
            height: 181
            source: AccountPages.asset("assets/images/custom/ic_splash_logo.png")
            fallback: Component {
                BrandMark {}
            }
        }
        Item {
            width: 1
            height: 20
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Brisel"
            font.pixelSize: 34
            font.bold: true
            color: "#1A1A1A"
        }
        Item {
            width: 1
            height: 8
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Brisel VPN"
            font.pixelSize: 24
            color: "#1A1A1A"
        }
        Item {
            width: 1
            height: 40
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "最快最稳定的加速专家"
            font.pixelSize: 18
            color: Qt.rgba(0, 0, 0, 0.6)
        }
    }

    Rectangle {
        objectName: "phaseChip"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 16
        width: chipText.implicitWidth + 24
        height: chipText.implicitHeight + 12
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.3)

        Text {
            id: chipText

            objectName: "phaseText"
            anchors.centerIn: parent
            text: vm.message
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: "white"
            font.pixelSize: 14
        }
    }

    // After the first frame.
    Component.onCompleted: Qt.callLater(() => {
        page.framed = true;
        if (page.ready)
            vm.start();
    })
}
