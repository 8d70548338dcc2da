import QtQuick

// "还没有账号,立即注册"-style line: plain text then the link in the accent
// orange; a tap anywhere on the line follows it, and so do Return and Space
// on the link.
Item {
    id: line

    property string lead
    property string link
    signal tapped

    implicitWidth: texts.implicitWidth
    implicitHeight: texts.implicitHeight
    width: implicitWidth
    height: implicitHeight

    Row {
        id: texts

        Text {
            text: line.lead
            font.pixelSize: 14
            color: "#000100"
        }
        Text {
            text: line.link
            font.pixelSize: 14
            color: "#F9BA17"
        }
    }
    TapControl {
        anchors.fill: parent
        role: Accessible.Link
        text: line.link
        Accessible.description: line.lead
        onActivated: line.tapped()
    }
}
