import QtQuick

// The drawn stand-in for the edition's logo: a circle in the brand colour
// with a white lightning bolt.
Item {
    id: mark

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(mark.width, mark.height)
        height: width
        radius: width / 2
        color: "#FFB700"

        LineIcon {
            anchors.centerIn: parent
            width: Math.min(80, parent.width * 0.7)
            height: width
            name: "bolt"
            color: "white"
        }
    }
}
