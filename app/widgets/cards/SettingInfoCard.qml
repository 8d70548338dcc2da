import QtQuick
import Brisel.Theme

// A selectable option card with an icon and a label.
CommonCard {
    id: root

    property string label
    property string iconName

    pressable: true
    Accessible.name: root.label

    Row {
        padding: 12
        spacing: 8

        Icon {
            name: root.iconName.length > 0 ? root.iconName : "image"
            color: root.look.iconColor
            anchors.verticalCenter: parent.verticalCenter
        }

        Text {
            text: root.label
            font: Theme.font("bodyMedium")
            color: root.look.foreground
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
