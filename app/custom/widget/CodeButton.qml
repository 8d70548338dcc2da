import QtQuick

// The e-mail code button: "获取验证码" on near-black while idle, the
// seconds left on grey (and disabled) while the countdown runs.
Rectangle {
    id: button

    property string label: "获取验证码"
    property bool counting: false
    signal pressed

    implicitWidth: Math.max(110, text.implicitWidth + 32)
    height: 40
    radius: 22.5
    color: counting ? "#D8D8D8" : "#040710"

    Text {
        id: text

        anchors.centerIn: parent
        text: button.label
        color: "white"
        font.pixelSize: 14
    }
    TapHandler {
        enabled: !button.counting
        onTapped: button.pressed()
    }
}
