import QtQuick
import Brisel.Theme

// Two pages side by side: the first slides out to the left while the second
// slides in from the right (250 ms); a switch back reverses from where the
// slide is. The hidden page takes no input.
Item {
    id: root

    property Component firstChild
    property Component secondChild
    property bool showSecond: false
    property real value: root.showSecond ? 1 : 0
    readonly property Item shownItem: root.showSecond ? second.item : first.item

    implicitWidth: Math.max(first.implicitWidth, second.implicitWidth)
    implicitHeight: root.showSecond ? second.implicitHeight : first.implicitHeight
    clip: true

    Behavior on value {
        NumberAnimation {
            duration: 250
        }
    }
    Behavior on implicitHeight {
        NumberAnimation {
            duration: 250
        }
    }

    Loader {
        id: first

        width: root.width
        sourceComponent: root.firstChild
        x: -root.width * root.value
        opacity: 1 - root.value
        enabled: !root.showSecond
        visible: root.value < 1
        z: root.showSecond ? 0 : 1
    }

    Loader {
        id: second

        width: root.width
        sourceComponent: root.secondChild
        x: root.width * (1 - Motion.valueAt("easeOut", root.value))
        opacity: Motion.valueAt("easeOut", root.value)
        enabled: root.showSecond
        visible: root.value > 0
        z: root.showSecond ? 1 : 0
    }
}
