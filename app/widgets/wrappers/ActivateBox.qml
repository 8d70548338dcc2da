import QtQuick

// Passes pointer input to its child only while `active`; otherwise a shield
// takes every press, hover and wheel, and the child keeps its look, its
// state and its room. A drag that starts on the shield still reaches an
// enclosing list, which scrolls as if the child were not there.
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
        preventStealing: false
        onWheel: wheel => wheel.accepted = true
    }
}
