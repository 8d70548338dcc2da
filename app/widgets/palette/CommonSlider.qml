import QtQuick
import QtQuick.Controls
import Brisel.Theme

// The client's slider defaults: a 16 px track in two parts (primary before
// the thumb, secondary container after it, a gap where the thumb stands) and
// a vertical handle of 4 × 44 (2 × 44 while pressed or focused). Owners
// change the track height, the thumb and the track (`track`).
Slider {
    id: root

    property real trackHeight: 16
    property color thumbColor: root.enabled ? Theme.primary : Theme.opacity(Theme.onSurface, 0.38)
    property real thumbWidth: root.pressed || root.visualFocus ? 2 : 4
    property real thumbHeight: 44
    // A track drawn by the owner instead of the two-part one.
    property Component track: null
    readonly property real handleX: root.leftPadding + root.visualPosition * (root.availableWidth - root.thumbWidth)

    padding: 0
    stepSize: 1
    live: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: 200
    implicitHeight: Math.max(root.thumbHeight, root.trackHeight)

    background: Item {
        x: root.leftPadding
        y: root.topPadding
        width: root.availableWidth
        height: root.availableHeight

        Loader {
            anchors.fill: parent
            sourceComponent: root.track
            active: root.track !== null
        }

        Rectangle {
            objectName: "activeTrack"
            visible: root.track === null
            y: (parent.height - root.trackHeight) / 2
            width: Math.max(0, root.handleX - root.leftPadding - 6)
            height: root.trackHeight
            radius: height / 2
            color: root.enabled ? Theme.primary : Theme.opacity(Theme.onSurface, 0.38)
        }

        Rectangle {
            objectName: "inactiveTrack"
            visible: root.track === null
            x: Math.min(parent.width, root.handleX - root.leftPadding + root.thumbWidth + 6)
            y: (parent.height - root.trackHeight) / 2
            width: Math.max(0, parent.width - x)
            height: root.trackHeight
            radius: height / 2
            color: root.enabled ? Theme.secondaryContainer : Theme.opacity(Theme.onSurface, 0.12)
        }
    }

    handle: Rectangle {
        objectName: "sliderThumb"
        x: root.handleX
        y: root.topPadding + (root.availableHeight - height) / 2
        implicitWidth: root.thumbWidth
        implicitHeight: root.thumbHeight
        radius: width / 2
        color: root.thumbColor

        Rectangle {
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            z: -1
            color: Theme.primary
            opacity: root.pressed ? 0.10 : (root.hovered ? 0.08 : (root.visualFocus ? 0.10 : 0))
        }
    }
}
