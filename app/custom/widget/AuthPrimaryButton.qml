import QtQuick
import QtQuick.Controls

// The page's main action: a 60 px pill; while busy a small indicator takes
// the label's place and taps do nothing (the colours stay).
Item {
    id: button

    property string label
    property bool busy: false
    signal pressed

    width: parent ? parent.width : 300
    height: 60
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: button.label
    Accessible.onPressAction: if (!button.busy) button.pressed()

    Rectangle {
        anchors.fill: parent
        radius: 30
        color: "#FFC327"
        border.width: button.activeFocus ? 2 : 0
        border.color: "#000100"
    }
    Text {
        visible: !button.busy
        anchors.centerIn: parent
        text: button.label
        font.pixelSize: 18
        font.bold: true
        color: "#000100"
    }
    BusyIndicator {
        visible: button.busy
        running: button.busy
        anchors.centerIn: parent
        width: 24
        height: 24
    }
    TapHandler {
        enabled: !button.busy
        onTapped: button.pressed()
    }
    Keys.onReturnPressed: if (!button.busy) button.pressed()
    Keys.onEnterPressed: if (!button.busy) button.pressed()
    Keys.onSpacePressed: if (!button.busy) button.pressed()
}
