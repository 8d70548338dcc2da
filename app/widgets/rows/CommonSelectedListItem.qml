import QtQuick
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// A selectable card row with a round check box (24 × 24) at its end.
Item {
    id: root

    property string title
    property bool isSelected: false

    signal pressedRow
    signal selectedToggled

    implicitHeight: card.implicitHeight + 8
    implicitWidth: card.implicitWidth + 32

    CommonCard {
        id: card

        objectName: "selectedCard"
        x: 16
        y: 4
        width: root.width - 32
        type: 1
        radius: 18
        pressable: true
        isSelected: root.isSelected
        implicitHeight: Math.max(Theme.bodyMediumHeight + 32, row.implicitHeight + 24)
        onTapped: root.pressedRow()
        Accessible.name: root.title

        RowLayout {
            id: row

            x: 16
            width: card.width - 32
            height: card.height

            Text {
                Layout.fillWidth: true
                text: root.title
                font: Theme.font("bodyMedium")
                color: card.look.foreground
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            Item {
                implicitWidth: 24
                implicitHeight: 24

                CommonCheckBox {
                    anchors.centerIn: parent
                    value: root.isSelected
                    onValueToggled: root.selectedToggled()
                }
            }
        }
    }
}
