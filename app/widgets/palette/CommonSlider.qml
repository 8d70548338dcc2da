import QtQuick
import QtQuick.Controls
import Brisel.Theme

// The client's slider defaults: a 16 px track in two parts (primary before
// the thumb, secondary container after it, a gap where the thumb stands) and
// a vertical handle of 4 × 44 (2 × 44 while focused or pressed, unless the
// pointer hovers it). Owners change the track height, the thumb and the
// track (`track`).
//
// A discrete slider (`ticks`) marks every step with a round tick of radius
// 2, on-primary over the active track and on-secondary-container over the
// inactive one. Its value indicator, a rounded rectangle in the inverse
// surface colour with the value in the large label style, shows above the
// thumb while the thumb is dragged; `showValueIndicator` shows it for a
// continuous slider too. `secondaryValue` (NaN: none) marks a second value
// on the inactive track in primary at 54 %.
Slider {
    id: root

    property real trackHeight: 16
    property color thumbColor: root.enabled ? Theme.primary : Theme.opacity(Theme.onSurface, 0.38)
    property real thumbWidth: !root.enabled || root.hovered ? 4 : (root.visualFocus || root.pressed ? 2 : 4)
    property real thumbHeight: 44
    // A track drawn by the owner instead of the two-part one.
    property Component track: null
    property bool ticks: false
    property bool showValueIndicator: root.ticks
    // The indicator's text for a value.
    property var valueText: v => String(Math.round(v * 100) / 100)
    property real secondaryValue: NaN
    readonly property real handleX: root.leftPadding + root.visualPosition * (root.availableWidth - root.thumbWidth)
    readonly property int tickCount: root.ticks && root.stepSize > 0 ? Math.floor((root.to - root.from) / root.stepSize + 1e-9) + 1 : 0
    readonly property bool indicatorShown: root.showValueIndicator && root.pressed

    padding: 0
    stepSize: 1
    snapMode: root.ticks ? Slider.SnapAlways : Slider.NoSnap
    live: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: 200
    implicitHeight: Math.max(root.thumbHeight, root.trackHeight)

    background: Item {
        id: track

        // The track's x of a value, where the thumb's centre stands.
        function xOf(v) {
            const span = root.to - root.from;
            const p = span === 0 ? 0 : (v - root.from) / span;
            const shown = root.mirrored ? 1 - p : p;
            return shown * (width - root.thumbWidth) + root.thumbWidth / 2;
        }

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
            id: inactive

            objectName: "inactiveTrack"
            visible: root.track === null
            x: Math.min(parent.width, root.handleX - root.leftPadding + root.thumbWidth + 6)
            y: (parent.height - root.trackHeight) / 2
            width: Math.max(0, parent.width - x)
            height: root.trackHeight
            radius: height / 2
            color: root.enabled ? Theme.secondaryContainer : Theme.opacity(Theme.onSurface, 0.12)
        }

        Rectangle {
            objectName: "secondaryTrack"
            readonly property real end: isNaN(root.secondaryValue) ? 0 : track.xOf(Math.max(root.from, Math.min(root.to, root.secondaryValue)))
            visible: root.track === null && !isNaN(root.secondaryValue) && end > inactive.x
            x: inactive.x
            y: inactive.y
            width: Math.max(0, end - inactive.x)
            height: root.trackHeight
            radius: height / 2
            color: root.enabled ? Theme.opacity(Theme.primary, 0.54) : Theme.opacity(Theme.onSurface, 0.38)
        }

        Repeater {
            model: root.track === null ? root.tickCount : 0

            Rectangle {
                required property int index
                readonly property real at: root.from + index * root.stepSize
                readonly property bool active: at <= root.value

                objectName: "tick" + index
                x: track.xOf(at) - 2
                y: (track.height - 4) / 2
                width: 4
                height: 4
                radius: 2
                // Not over the thumb's gap.
                visible: Math.abs(x + 2 - (root.handleX - root.leftPadding + root.thumbWidth / 2)) > root.thumbWidth / 2 + 6
                color: root.enabled ? (active ? Theme.onPrimary : Theme.onSecondaryContainer) : (active ? Theme.onInverseSurface : Theme.onSurface)
            }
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

        Rectangle {
            objectName: "valueIndicator"
            visible: root.indicatorShown
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.top
            anchors.bottomMargin: 4
            width: Math.max(48, indicatorText.implicitWidth + 32)
            height: Math.max(44, indicatorText.implicitHeight + 16)
            radius: height / 2
            color: Theme.inverseSurface

            Text {
                id: indicatorText

                objectName: "valueIndicatorText"
                anchors.centerIn: parent
                text: root.valueText(root.value)
                font: Theme.font("labelLarge")
                color: Theme.onInverseSurface
            }
        }
    }
}
