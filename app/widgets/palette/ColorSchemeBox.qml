import QtQuick
import Brisel.Theme
import Brisel.Widgets

// A square card showing the scheme of a colour as a three-colour swatch:
// primary on the left, secondary top right, tertiary bottom right. Without
// a colour it stands for the system colour and carries a picker mark.
CommonCard {
    id: root

    property var primaryColor
    property string variant: "content"
    readonly property bool systemColor: root.primaryColor === undefined || root.primaryColor === null

    pressable: true
    implicitWidth: 88
    implicitHeight: root.width
    Accessible.name: root.systemColor ? "system" : String(root.primaryColor)
    selectView: Component {
        Item {
            SelectIcon {
                anchors.centerIn: parent
            }
        }
    }

    PrimaryColorBox {
        id: box

        width: 88
        height: 88
        primaryColor: root.primaryColor
        variant: root.variant

        CellGrid {
            id: swatch

            objectName: "schemeSwatch"
            x: 8
            y: 8
            width: 72
            crossAxisCount: 2

            Repeater {
                model: [
                    {cells: 2, color: box.scheme.primary},
                    {cells: 1, color: box.scheme.secondary},
                    {cells: 1, color: box.scheme.tertiary}
                ]

                // Each cell shows its part of one round swatch.
                Item {
                    id: cell

                    required property var modelData

                    GridItem.crossAxisCellCount: 1
                    GridItem.mainAxisCellCount: cell.modelData.cells
                    clip: true

                    Rectangle {
                        x: -cell.x
                        y: -cell.y
                        width: 72
                        height: 72
                        radius: 36
                        color: cell.modelData.color
                        antialiasing: true
                    }
                }
            }
        }

        Icon {
            objectName: "systemColorMark"
            visible: root.systemColor
            name: "tune"
            size: 20
            color: Theme.onSurfaceVariant
            x: 88 - 20 - 4
            y: 88 - 20 - 4
        }
    }
}
