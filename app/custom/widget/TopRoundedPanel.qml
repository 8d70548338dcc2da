import QtQuick

// A white panel with its top corners rounded and square bottom corners.
Rectangle {
    radius: 30
    color: "white"

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.min(parent.radius, parent.height)
        color: parent.color
    }
}
