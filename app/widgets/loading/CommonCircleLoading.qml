import QtQuick
import Brisel.Theme
import Brisel.Widgets

// The busy indicator: a turning shape that springs through seven rounded
// stars and ovals, 48 px square, smaller in a smaller space.
Item {
    id: root

    // Drawn in the scheme's primary colour unless one is given.
    property color color: Theme.primary
    readonly property alias shape: shape

    implicitWidth: 48
    implicitHeight: 48

    LoadingShape {
        id: shape

        anchors.fill: parent
        color: root.color
    }
}
