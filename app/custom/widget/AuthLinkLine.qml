import QtQuick

// "还没有账号,立即注册"-style line: plain text then the link in the accent
// orange; a tap anywhere on the line follows it.
Row {
    id: line

    property string lead
    property string link
    signal tapped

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
    TapHandler {
        onTapped: line.tapped()
    }
}
