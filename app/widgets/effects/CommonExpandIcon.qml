import QtQuick
import Brisel.Theme

// A chevron pointing down that turns half a turn while `expand` is on
// (200 ms, standard curve); made expanded, it starts turned.
Icon {
    id: root

    property bool expand: false

    name: "expand_more"
    rotation: root.expand ? 180 : 0

    Behavior on rotation {
        NumberAnimation {
            duration: 200
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.bezier("standard")
        }
    }
}
