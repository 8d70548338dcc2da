import QtQuick
import QtQuick.Controls

// The terms box of the login page: 24 × 24, ticked in the brand orange.
// Space toggles it; the page stores the value. `text` (not drawn: the page
// shows it beside the box) is its accessible name.
AbstractButton {
    id: box

    implicitWidth: 24
    implicitHeight: 24
    checkable: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.CheckBox
    Accessible.checked: box.checked
    Accessible.name: box.text

    background: Rectangle {
        radius: 5
        color: box.checked ? "#FFB700" : "white"
        border.width: box.checked ? 0 : 2
        border.color: box.visualFocus || box.activeFocus ? "#000100" : "#9E9E9E"

        Rectangle {
            visible: box.activeFocus && box.checked
            anchors.fill: parent
            anchors.margins: -3
            radius: 7
            color: "transparent"
            border.width: 2
            border.color: "#000100"
        }
    }
    contentItem: LineIcon {
        visible: box.checked
        name: "tick"
        color: "white"
    }
}
