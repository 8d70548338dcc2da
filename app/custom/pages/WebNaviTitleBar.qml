import QtQuick
import Brisel.Custom.Widget

// The directory pages' title bar: the back picture and "网址导航".
BriselTitleBarSafeArea {
    id: bar

    property url backImage
    signal back

    Item {
        width: bar.width
        height: 48

        Rectangle {
            objectName: "webNaviBack"
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            width: 38
            height: 38
            radius: 19
            color: "transparent"
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: "back"
            Accessible.onPressAction: bar.back()
            border.width: activeFocus ? 2 : 0
            border.color: "#000100"
            Keys.onReturnPressed: bar.back()
            Keys.onSpacePressed: bar.back()

            EditionImage {
                anchors.fill: parent
                source: bar.backImage
                fallback: Component {
                    LineIcon {
                        name: "back"
                    }
                }
            }
            TapHandler {
                onTapped: bar.back()
            }
        }
        Text {
            x: 18 + 38 + 8
            anchors.verticalCenter: parent.verticalCenter
            text: "网址导航"
            font.pixelSize: 22
            font.bold: true
            color: "#000100"
        }
    }
}
