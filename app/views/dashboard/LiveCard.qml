import QtQuick
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// A dashboard card: the plain card surface with an optional header, and the
// card's content laid over it in the space below the header (so content
// may fill or anchor to that space freely).
Item {
    id: root

    property string label
    property string icon
    property bool pressable: false
    // The lines the title may take (cards of two rows and more: 2).
    property int titleLines: 1
    default property alias content: body.data
    readonly property alias card: surface

    signal tapped

    CommonCard {
        id: surface

        anchors.fill: parent
        pressable: root.pressable
        onTapped: root.tapped()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        InfoHeader {
            visible: root.label.length > 0
            Layout.fillWidth: true
            label: root.label
            iconName: root.icon
            bottomPadding: 0
            // Narrow cards in long languages: a card of two rows and more
            // gives its title a second line; a card of one row has no room
            // for it, its title only gets smaller. A cut comes last.
            fitsLabel: true
            maximumLineCount: root.titleLines
            minimumScale: 0.7
        }
        Item {
            id: body

            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
