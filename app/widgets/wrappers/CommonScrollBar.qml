import QtQuick
import QtQuick.Controls
import Brisel.Theme

// The client's scroll bar: 6 thick with round ends, the thumb draggable.
ScrollBar {
    id: root

    property bool trackVisibility: false
    property bool thumbVisibility: false

    policy: root.thumbVisibility ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    interactive: true
    padding: 2

    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: 6
        color: Theme.onSurfaceVariant
        opacity: root.pressed ? 0.8 : (root.active || root.thumbVisibility ? 0.5 : 0)

        Behavior on opacity {
            NumberAnimation {
                duration: 150
            }
        }
    }

    background: Rectangle {
        implicitWidth: 10
        implicitHeight: 10
        radius: 6
        color: Theme.surfaceContainerHighest
        visible: root.trackVisibility
    }
}
