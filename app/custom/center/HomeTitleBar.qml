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
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: L10n.revision >= 0 ? L10n.tr("account") : ""
            Accessible.onPressAction: bar.model.openPersonal()
            Keys.onReturnPressed: bar.model.openPersonal()
            Keys.onSpacePressed: bar.model.openPersonal()
            fallback: Component {
                CenterIcon {
                    name: "menu"
                }
            }
            TapHandler {
                onTapped: bar.model.openPersonal()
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
            TapHandler {
                onTapped: bar.model.openCustomerService()
            }
        }
    }
}
