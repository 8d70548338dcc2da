import QtQuick
import Brisel.Theme
import Brisel.Widgets

// One key of a combination: its label on a filled card.
CommonCard {
    id: root

    property string label

    type: 1
    Accessible.name: root.label

    Text {
        id: keyText

        leftPadding: 12
        rightPadding: 12
        topPadding: 8
        bottomPadding: 8
        text: root.label
        font.pixelSize: Theme.ap(16)
        font.family: Theme.font("bodyLarge").family
        color: Theme.onSurface
    }
}
