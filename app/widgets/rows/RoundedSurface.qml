import QtQuick

// A filled box whose top and bottom corners have radii of their own.
Item {
    id: root

    property color color
    property real topRadius: 0
    property real bottomRadius: 0

    Rectangle {
        width: root.width
        height: root.height / 2 + root.topRadius
        radius: root.topRadius
        color: root.color
        antialiasing: true
    }

    Rectangle {
        y: root.height / 2 - root.bottomRadius
        width: root.width
        height: root.height / 2 + root.bottomRadius
        radius: root.bottomRadius
        color: root.color
        antialiasing: true
    }
}
