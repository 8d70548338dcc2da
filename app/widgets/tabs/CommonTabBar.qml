import QtQuick
import Brisel.Theme
import Brisel.Widgets

// The sliding segmented tab bar: one equal segment per value with its
// label, a thumb that slides on a spring to the highlighted segment, taps
// and thumb drags by the rules of SegmentedControl, Left/Right keys, and
// right-to-left layout under LayoutMirroring. `valueChosen` reports the
// user's choice; the owner gives it back as `groupValue`.
SegmentedControl {
    id: root

    property color thumbColor: Theme.surface

    rightToLeft: root.LayoutMirroring.enabled
    width: implicitWidth
    height: implicitHeight
    focus: true
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTabList
    Keys.onLeftPressed: root.step(-1)
    Keys.onRightPressed: root.step(1)

    // The outline the segments sit in.
    Rectangle {
        anchors.fill: parent
        radius: 9
        color: "transparent"
        border.width: root.activeFocus ? 2 : 0
        border.color: Theme.primary
    }

    Item {
        id: thumb

        objectName: "tabThumb"
        readonly property rect target: root.thumbRect
        readonly property real scaleValue: root.draggingThumb ? 0.95 : 1

        visible: root.highlightedIndex >= 0
        x: thumb.target.x
        y: thumb.target.y
        width: thumb.target.width
        height: thumb.target.height
        scale: thumb.scaleValue
        transformOrigin: root.thumbAnchor < 0 ? Item.Left : root.thumbAnchor > 0 ? Item.Right : Item.Center

        Behavior on x {
            enabled: thumb.visible
            NumberAnimation {
                duration: root.springDuration
                easing: root.springEasing
            }
        }
        Behavior on scale {
            NumberAnimation {
                duration: root.springDuration
                easing: root.springEasing
            }
        }

        Rectangle {
            anchors.fill: parent
            anchors.margins: -0.5
            radius: 8.5
            color: Qt.rgba(0, 0, 0, 0.04)
        }

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: root.thumbColor
        }
    }

    Repeater {
        model: root.count

        Item {
            id: segment

            required property int index
            readonly property bool highlighted: root.highlightedIndex === segment.index
            readonly property bool disabled: root.disabledFlags[segment.index] === true
            readonly property bool pressed: root.pressedIndex === segment.index
            readonly property bool shrunk: segment.pressed && segment.highlighted && !segment.disabled && root.draggingThumb

            objectName: "tabSegment" + segment.index
            x: root.segmentPositions[segment.index] ?? 0
            y: root.padding
            width: root.segmentWidth
            height: root.segmentHeight
            opacity: segment.pressed && !segment.highlighted && !segment.disabled ? 0.2 : 1
            Accessible.role: Accessible.PageTab
            Accessible.name: label.text
            Accessible.selected: segment.highlighted

            Behavior on opacity {
                NumberAnimation {
                    duration: 470
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Motion.bezier("ease")
                }
            }

            Text {
                id: label

                anchors.centerIn: parent
                width: Math.min(implicitWidth, segment.width - 4)
                text: root.labels[segment.index] ?? String(root.values[segment.index])
                font.pixelSize: 13
                font.weight: segment.highlighted ? Font.DemiBold : Font.Medium
                color: segment.disabled ? "#737A7A7A" : Theme.onSurface
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                scale: segment.shrunk ? 0.95 : 1
                transformOrigin: root.segmentAnchors[segment.index] < 0 ? Item.Left
                               : root.segmentAnchors[segment.index] > 0 ? Item.Right : Item.Center

                Behavior on scale {
                    NumberAnimation {
                        duration: root.springDuration
                        easing: root.springEasing
                    }
                }
            }
        }
    }

    TapHandler {
        id: tap

        property bool held: false

        gesturePolicy: TapHandler.DragThreshold
        onPressedChanged: {
            if (tap.pressed) {
                tap.held = false;
                root.dragDown(tap.point.pressPosition.x);
            } else if (tap.held && !drag.active) {
                // A long press is a drag that did not move.
                tap.held = false;
                root.dragEnd();
            }
        }
        onLongPressed: tap.held = true
        onTapped: eventPoint => root.tapUp(eventPoint.position.x)
        onCanceled: Qt.callLater(() => {
            if (!drag.active)
                root.dragCancel();
        })
    }

    DragHandler {
        id: drag

        target: null
        yAxis.enabled: false
        onActiveChanged: {
            if (!drag.active)
                root.dragEnd();
        }
        onCentroidChanged: {
            if (drag.active)
                root.dragUpdate(drag.centroid.position.x, drag.centroid.position.y);
        }
    }
}
