import QtQuick
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Widgets
import Brisel.Views.Tools

// The edition's about page: logo, name, version and the terms.
Rectangle {
    id: page

    objectName: "editionAboutPage"
    readonly property alias model: vm
    color: "#FBD029"

    EditionAboutPageModel {
        id: vm

        flows: AccountPages.flows
        navigator: Hosts.navigator
        messages: Hosts.messages
        dialogs: Hosts.dialogs
        route: page.RouteScope.effectiveRoute
    }
    AboutViewModel {
        id: about
    }

    function asset(name) {
        return AccountPages.asset("assets/images/custom/" + name);
    }

    BriselTitleBarSafeArea {
        id: titleStrip

        width: parent.width

        Item {
            width: parent.width
            height: 38

            Text {
                anchors.centerIn: parent
                text: "关于我们"
                font.pixelSize: 22
                font.bold: true
                color: "#000100"
            }
            Rectangle {
                objectName: "aboutBack"
                x: 18
                width: 38
                height: 38
                radius: 19
                color: "transparent"
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: "back"
                Accessible.onPressAction: vm.back()
                border.width: activeFocus ? 2 : 0
                border.color: "#000100"
                Keys.onReturnPressed: vm.back()
                Keys.onSpacePressed: vm.back()

                EditionImage {
                    anchors.fill: parent
                    source: page.asset("ic_back_brisel.png")
                    fallback: Component {
                        LineIcon {
                            name: "back"
                        }
                    }
                }
                TapHandler {
                    onTapped: vm.back()
                }
            }
        }
    }

    Item {
        anchors.top: titleStrip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Column {
            anchors.centerIn: parent
            width: parent.width - 48

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 92
                height: 92
                radius: 46
                color: "white"
                clip: true

                EditionImage {
                    anchors.fill: parent
                    source: page.asset("ic_launcher_brisel.png")
                    fillMode: Image.PreserveAspectCrop
                    fallback: Component {
                        Item {
                            LineIcon {
                                anchors.centerIn: parent
                                width: 50
                                height: 50
                                name: "bolt"
                                color: "#FFB700"
                            }
                        }
                    }
                }
            }
            Item {
                width: 1
                height: 18
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "BriselVPN"
                font.pixelSize: 24
                font.bold: true
                color: "#000100"
            }
            Item {
                width: 1
                height: 10
            }
            Text {
                objectName: "editionVersion"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "版本号: V" + about.version
                textFormat: Text.PlainText
                font.pixelSize: 16
                color: Qt.rgba(0, 0, 0, 0.5)
            }
            Item {
                width: 1
                height: 28
            }
            Rectangle {
                objectName: "termsRow"
                width: parent.width
                height: 16 + 24 + 4
                radius: 8
                color: Qt.rgba(1, 1, 1, 0.3)
                activeFocusOnTab: true
                Accessible.role: Accessible.Link
                Accessible.name: termsLabel.text
                Accessible.onPressAction: vm.openTerms()
                border.width: activeFocus ? 2 : 0
                border.color: "#000100"
                Keys.onReturnPressed: vm.openTerms()
                Keys.onSpacePressed: vm.openTerms()

                Text {
                    id: termsLabel

                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "服务条款"
                    font.pixelSize: 16
                    color: "#000100"
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "›"
                    font.pixelSize: 22
                    color: Qt.rgba(0, 0, 0, 0.5)
                }
                TapHandler {
                    onTapped: vm.openTerms()
                }
            }
        }
    }
}
