import QtQuick
import Brisel.Theme

// A number in a small filled card (-1 while it loads).
Rectangle {
    id: root

    property int number: -1

    implicitWidth: Math.max(32, label.implicitWidth + 12)
    implicitHeight: Theme.bodyMediumHeight + 8
    radius: 10
    color: Theme.secondaryContainer

    Text {
        id: label

        anchors.centerIn: parent
        text: String(root.number)
        font: Theme.font("bodyMedium")
        color: Theme.onSecondaryContainer
    }
}
