import QtQuick
import Brisel.Theme

// Plays one entrance when made (300 ms): the opacity follows the first 30 %
// linearly, the scale goes from 0.7 to 1 on the decelerate curve. Later
// changes of the content show at once.
Item {
    id: root

    default property alias content: holder.data
    property real progress: 0

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder

        anchors.fill: parent
        opacity: Math.min(1, root.progress / 0.3)
        scale: 0.7 + 0.3 * Motion.valueAt("decelerate", root.progress)
    }

    NumberAnimation on progress {
        from: 0
        to: 1
        duration: 300
        easing.type: Easing.BezierSpline
        easing.bezierCurve: Motion.bezier("easeInOut")
    }
}
