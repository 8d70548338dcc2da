import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Brisel.Theme
import Brisel.Widgets

// The menu card: surface-container colour, corners of 14, an elevation
// shadow (an outline under the software renderer), the entries sized to the
// widest of them. `chosen` reports an entry without sub-entries.
Item {
    id: root

    property var items: []
    property real minItemWidth: 200
    property real entryPadding: 16
    property real fontSize: 15
    readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software

    signal chosen(var entry)

    function focusFirst() {
        levels.focusFirst();
    }

    implicitWidth: levels.implicitWidth
    implicitHeight: levels.implicitHeight

    DropShadow {
        anchors.fill: card
        visible: !root.software
        source: card
        radius: 12
        samples: 25
        verticalOffset: 4
        color: Qt.rgba(0, 0, 0, 0.25)
    }

    Rectangle {
        id: card

        objectName: "menuCard"
        anchors.fill: parent
        radius: 14
        color: Theme.surfaceContainer
        border.width: root.software ? 1 : 0
        border.color: Theme.outlineVariant
        clip: true
        // Rounded clipping of the entries (square under the software
        // renderer, where the outline stands in).
        layer.enabled: !root.software
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: card.width
                height: card.height
                radius: 14
            }
        }

        PopupMenuItems {
            id: levels

            width: parent.width
            height: parent.height
            items: root.items
            minWidth: root.minItemWidth
            entryPadding: root.entryPadding
            fontSize: root.fontSize
            onChosen: entry => root.chosen(entry)
        }
    }
}
