import QtQuick
import QtQuick.Controls
import Brisel.Widgets

// The page's main action: a 60 px pill; while busy a small indicator takes
// the label's place and activations do nothing (the colours stay, and the
// button keeps its place in the Tab chain). A focus scope: the button has
// the active focus while its control has.
FocusScope {
    id: button

    property string label
    property bool busy: false
    signal pressed

    width: parent ? parent.width : 300
    height: 60

    Rectangle {
        anchors.fill: parent
        radius: 30
        color: "#FFC327"
    }
    Text {
        visible: !button.busy
        anchors.centerIn: parent
        text: button.label
        font.pixelSize: 18
        font.bold: true
        color: "#000100"
    }
    CommonBusyIndicator {
        visible: button.busy
        busy: button.busy
        anchors.centerIn: parent
        width: 24
        height: 24
    }
    TapControl {
        id: control

        objectName: button.objectName.length > 0 ? button.objectName + "Control" : ""
        anchors.fill: parent
        focus: true
        text: button.label
        ringRadius: 30
        inert: button.busy
        onActivated: button.pressed()
    }
}
