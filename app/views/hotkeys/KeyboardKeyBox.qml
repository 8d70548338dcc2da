import QtQuick
import Brisel.Theme
import Brisel.Widgets

// One key of a combination: its label on a filled card.
CommonCard {
    id: root

    property string label

    type: 1
    implicitWidth: Math.max(keyText.implicitWidth + 24, 40)
    implicitHeight: keyText.implicitHeight + 16
    Accessible.name: root.label

    Text {
        id: keyText

        anchors.centerIn: parent
        text: root.label
        font.pixelSize: Theme.ap(16)
        font.family: Theme.font("bodyLarge").family
        color: Theme.onSurface
    }
}
