import QtQuick
import Brisel.Theme

// Shrinks its content to 95 % while a long press holds it (200 ms, ease-out)
// and reports the long press; taps pass through untouched.
Item {
    id: root

    default property alias content: holder.data
    readonly property bool held: handler.held

    signal longPressed

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder

        anchors.fill: parent
        scale: root.held ? 0.95 : 1
        transformOrigin: Item.Center

        Behavior on scale {
            NumberAnimation {
                duration: 200
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.bezier("easeOut")
            }
        }
    }

    TapHandler {
        id: handler

        property bool held: false

        onLongPressed: {
            handler.held = true;
            root.longPressed();
        }
        onPressedChanged: {
            if (!handler.pressed)
                handler.held = false;
        }
    }
}
