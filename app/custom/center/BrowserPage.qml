import QtQuick
import QtQuick.Controls
import Brisel.Custom.Center
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.L10n
import Brisel.Widgets

// The in-app browser: the title bar with back, close and open-outside, the
// progress strip, then the error view, the busy indicator, the hand-off
// text or the web view. The web view comes from the browser plugin, made
// by the Loader once the model has imported it.
Item {
    id: page

    objectName: "browserPage"
    // Given by the push.
    property url url
    property string purpose
    // A pop-up's page: the view its opener made for the window.
    property Item window: null
    readonly property alias model: vm
    readonly property Item view: page.window !== null ? page.window : viewLoader.item

    function asset(name) {
        return AccountPages.asset("assets/images/custom/" + name);
    }

    BrowserPageModel {
        id: vm

        url: page.url
        purpose: page.purpose
        window: page.window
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
    BriselAppBar {
        id: bar

        width: parent.width
        z: 1
        title: vm.titleShown
        backgroundColor: "#FAFAFA"
        elevation: 4
        leading: Component {
            Row {
                EditionImageButton {
                    objectName: "browserBack"
                    width: 40
                    height: 40
                    imageSize: 24
                    source: page.asset("ic_back.png")
                    fallbackIcon: "back"
                    label: "back"
                    onTapped: vm.back()
                }
                EditionImageButton {
                    objectName: "browserClose"
                    width: 40
                    height: 40
                    imageSize: 24
                    source: page.asset("ic_close.png")
                    fallbackIcon: "close"
                    label: "close"
                    onTapped: vm.close()
                }
            }
        }
        trailing: Component {
            EditionImageButton {
                objectName: "browserOutside"
                width: 40
                height: 40
                imageSize: 22
                source: page.asset("ic_browser.png")
                fallbackGlyph: "open_in_browser"
                label: L10n.revision >= 0 ? L10n.tr("externalLink") : ""
                onTapped: vm.openInSystemBrowser()
            }
        }
    }
    Item {
        id: strip

        anchors.top: bar.bottom
        width: parent.width
        height: 2
        z: 1

        Rectangle {
            visible: vm.progressVisible
            width: parent.width * vm.progress
            height: parent.height
            color: "#FBD029"
        }
    }
    Item {
        id: body

        anchors.top: strip.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        Loader {
            id: viewLoader

            objectName: "browserViewLoader"
            anchors.fill: parent
            visible: vm.showsView
            active: vm.viewComponent !== null && page.window === null
            sourceComponent: vm.viewComponent
            onLoaded: item.host = vm
        }
        Binding {
            when: page.window !== null
            target: page.window
            property: "parent"
            value: body
        }
        Binding {
            when: page.window !== null
            target: page.window
            property: "width"
            value: body.width
        }
        Binding {
            when: page.window !== null
            target: page.window
            property: "height"
            value: body.height
        }
        Binding {
            when: page.window !== null
            target: page.window
            property: "visible"
            value: vm.showsView
        }
        Binding {
            when: page.window !== null
            target: page.window
            property: "host"
            value: vm
        }
        CommonBusyIndicator {
            anchors.centerIn: parent
            visible: vm.error === "" && !vm.ready
            busy: visible
        }
        Text {
            anchors.centerIn: parent
            visible: vm.handingOff
            text: "正在打开支付…"
        }
        Column {
            objectName: "browserError"
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 12
            visible: vm.error !== ""

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: "black"
                text: vm.error
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            RaisedButton {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !vm.runtimeAvailable
                text: "下载 WebView2 运行时"
                Accessible.name: text
                onClicked: vm.downloadRuntime()
            }
            RaisedButton {
                objectName: "browserErrorOutside"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "在系统浏览器中打开"
                Accessible.name: text
                onClicked: vm.openInSystemBrowser()
            }
            RaisedButton {
                objectName: "browserRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "重试"
                Accessible.name: text
                onClicked: vm.retry()
            }
        }
    }

    // The error view's actions: raised pills in the edition's brand colour,
    // their texts as written (the style's own buttons would set them in
    // capitals on grey).
    component RaisedButton: Button {
        id: raised

        leftPadding: 24
        rightPadding: 24
        topPadding: 10
        bottomPadding: 10
        font.pixelSize: 15
        font.bold: true
        font.capitalization: Font.MixedCase

        background: Rectangle {
            implicitHeight: 44
            radius: height / 2
            color: raised.down ? "#F2B410" : "#FFC327"
            border.width: raised.visualFocus ? 2 : 0
            border.color: "#000100"
        }
        contentItem: Text {
            text: raised.text
            font: raised.font
            color: "#000100"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
