import QtQuick

// Passes pointer input to its child only while `active`; otherwise a shield
// takes every press, hover and wheel, and the child keeps its look, its
// state and its room. A drag that starts on the shield still reaches an
// enclosing list, which scrolls as if the child were not there; so does the
// wheel (the shield scrolls the nearest list itself, since the child lies
// under it and would take a wheel the shield let through).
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
        onWheel: wheel => {
            wheel.accepted = true;
            let list = root.parent;
            while (list && !(list instanceof Flickable))
                list = list.parent;
            if (!list || !list.interactive)
                return;
            // Three lines of 20 px a notch, as Qt scrolls a list.
            const dy = -wheel.angleDelta.y / 120 * 60;
            const top = list.originY - list.topMargin;
            const bottom = Math.max(top, list.originY + list.contentHeight + list.bottomMargin - list.height);
            list.contentY = Math.max(top, Math.min(bottom, list.contentY + dy));
        }
    }
}
