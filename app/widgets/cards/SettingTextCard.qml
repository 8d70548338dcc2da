import QtQuick
import Brisel.Theme

// A selectable option card with a text.
CommonCard {
    id: root

    property string label

    pressable: true
    Accessible.name: root.label

    Text {
        padding: 12
        text: root.label
        font: Theme.font("bodyMedium")
        color: root.look.foreground
    }
}
