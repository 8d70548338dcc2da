import QtQuick
import QtQuick.Layouts
import Brisel.Theme

// A card row with a label and a trailing part (a forward arrow when none).
Item {
    id: root

    property string label
    property Component trailing

    signal tapped

    implicitWidth: card.implicitWidth + 32
    implicitHeight: card.implicitHeight + 8

    CommonCard {
        id: card

        x: 16
        y: 4
        width: root.width - 32
        pressable: true
        radius: 18
        Accessible.name: root.label
        onTapped: root.tapped()

        RowLayout {
            width: card.width
            spacing: 8

            Text {
                Layout.fillWidth: true
                Layout.margins: 16
                text: root.label
                font: Theme.font("bodyLarge")
                color: card.look.foreground
                elide: Text.ElideRight
            }

            Loader {
                Layout.rightMargin: 16
                sourceComponent: root.trailing !== null ? root.trailing : arrow
            }
        }
    }

    Component {
        id: arrow

        Icon {
            objectName: "moreArrow"
            name: "arrow_forward"
            size: 18
        }
    }
}
