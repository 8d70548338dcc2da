import QtQuick
import Brisel.Custom.Center
import Brisel.Custom.Pages
import Brisel.Custom.Widget
import Brisel.L10n

// The home page's title bar: the personal-page menu, the brand title and the
// customer-service headset.
BriselTitleBarSafeArea {
    id: bar

    required property HomeExtrasModel model

    function asset(name) {
        return AccountPages.asset("assets/images/custom/" + name);
    }

    Item {
        width: bar.width
        height: 38

        EditionImage {
            objectName: "personalMenu"
            x: 18
            width: 38
            height: 38
            source: bar.asset("ic_setting.png")
            fallback: Component {
                CenterIcon {
                    name: "menu"
                }
            }
            TapControl {
                anchors.fill: parent
                // Named as the page it opens.
                text: "个人中心"
                ringRadius: width / 2
                onActivated: bar.model.openPersonal()
            }
        }
        Text {
            anchors.centerIn: parent
            text: "BriselVPN"
            font.pixelSize: 22
            font.bold: true
            font.family: "HarmonyOS"
            color: "#000100"
        }
        EditionImage {
            objectName: "customerService"
            x: parent.width - 12 - 40
            y: -1
            width: 40
            height: 40
            source: bar.asset("ic_custom_server.png")
            fallback: Component {
                CenterIcon {
                    name: "headset"
                }
            }
            TapControl {
                anchors.fill: parent
                // Named as the personal page's own entry for it.
                text: "在线客服"
                ringRadius: width / 2
                onActivated: bar.model.openCustomerService()
            }
        }
    }
}
