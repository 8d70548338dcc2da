import QtQuick
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.Widgets

// For a guest: why an account helps, and the ways on (bind an e-mail, sign
// in, register).
Rectangle {
    id: page

    objectName: "noLoginHintPage"
    property string initEmail

    color: "#FBD029"

    function asset(name) {
        return AccountPages.asset("assets/images/custom/" + name);
    }

    EditionImage {
        anchors.fill: parent
        source: page.asset("bg_login.png")
        fillMode: Image.PreserveAspectCrop
    }

    Column {
        anchors.fill: parent

        BriselTitleBarSafeArea {
            id: titleStrip

            width: parent.width

            Item {
                width: parent.width
                height: 38

                EditionImageButton {
                    objectName: "hintBack"
                    x: 18
                    width: 38
                    height: 38
                    imageSize: 38
                    source: page.asset("ic_back_brisel.png")
                    fallbackIcon: "back"
                    label: "back"
                    onTapped: if (Hosts.navigator)
                        Hosts.navigator.pop()
                }
                Text {
                    anchors.centerIn: parent
                    text: "未登录账号"
                    font.pixelSize: 18
                    font.bold: true
                }
            }
        }
        Item {
            width: parent.width
            height: parent.height - titleStrip.height - panel.height

            Column {
                anchors.centerIn: parent
                width: parent.width - 80
                spacing: 20

                EditionImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(312, parent.width)
                    height: width * 182 / 312
                    source: page.asset("ic_login_hit.png")
                    fallback: Component {
                        BrandMark {}
                    }
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "您可以登录或注册一个账户，在不同设备间共享会员时长。"
                    font.pixelSize: 16
                }
            }
        }
        TopRoundedPanel {
            id: panel

            width: parent.width
            height: buttons.implicitHeight + 60

            Column {
                id: buttons

                x: 30
                y: 30
                width: parent.width - 60
                spacing: 30

                HintButton {
                    objectName: "bindEmailButton"
                    label: "绑定邮箱"
                    onTapped: Hosts.navigator.push("custom/bind_email", {
                        "initEmail": page.initEmail
                    })
                }
                HintButton {
                    objectName: "loginButton"
                    label: "登录"
                    onTapped: Hosts.navigator.push("custom/login", {
                        "showBack": true
                    })
                }
                HintButton {
                    objectName: "registerButton"
                    label: "注册"
                    dark: true
                    onTapped: Hosts.navigator.push("custom/register", {})
                }
            }
        }
    }

    component HintButton: Rectangle {
        id: hint

        property string label
        property bool dark: false
        signal tapped

        width: parent ? parent.width : 0
        height: 60
        radius: 30
        color: dark ? "#000100" : "#FBD029"

        Text {
            anchors.centerIn: parent
            text: hint.label
            font.pixelSize: 18
            font.bold: true
            color: hint.dark ? "white" : "#000100"
        }
        TapControl {
            anchors.fill: parent
            text: hint.label
            ringRadius: hint.radius
            onActivated: hint.tapped()
        }
    }
}
