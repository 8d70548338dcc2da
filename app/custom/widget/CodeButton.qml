import QtQuick

// The e-mail code button: "获取验证码" on near-black while idle, the
// seconds left on grey (and disabled) while the countdown runs; it keeps
// its place in the Tab chain meanwhile.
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
    TapControl {
        anchors.fill: parent
        text: button.label
        ringRadius: button.radius
        inert: button.counting
        onActivated: button.pressed()
    }
}
