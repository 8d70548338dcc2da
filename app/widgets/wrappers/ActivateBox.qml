import QtQuick

// Passes pointer input to its child only while `active`; otherwise a shield
// takes every press, hover and wheel, and the child keeps its look, its
// state and its room.
Item {
    id: root

    property bool active: true
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder

        anchors.fill: parent
    }

    MouseArea {
        objectName: "activateShield"
        anchors.fill: parent
        visible: !root.active
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        preventStealing: true
        onWheel: wheel => wheel.accepted = true
    }
}
