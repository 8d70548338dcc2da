import QtQuick
import Brisel.Theme

// Replaces its content with a cross-fade (300 ms; ease-out in, ease-in out)
// whenever `key` changes; the same key changes nothing.
Item {
    id: root

    property var key
    property Component sourceComponent
    // 0 fade, 1 fade-through, 2 fade-scale, 3 fade-rotation-scale.
    property int kind: 0
    readonly property int duration: 300
    readonly property int shownChildren: stack.children.length

    implicitWidth: stack.childrenRect.width
    implicitHeight: stack.childrenRect.height

    function swap() {
        const old = stack.children.length > 0 ? stack.children[stack.children.length - 1] : null;
        if (old)
            old.leave();
        if (root.sourceComponent)
            entry.createObject(stack, {component: root.sourceComponent, entering: old !== null});
    }

    onKeyChanged: root.swap()
    Component.onCompleted: root.swap()

    Item {
        id: stack

        anchors.fill: parent
    }

    Component {
        id: entry

        Loader {
            id: child

            property Component component
            property bool entering: true
            property real t: child.entering ? 0 : 1
            property bool leaving: false

            function leave() {
                child.leaving = true;
                out.start();
            }

            anchors.verticalCenter: parent.verticalCenter
            anchors.horizontalCenter: root.kind === 1 ? undefined : parent.horizontalCenter
            sourceComponent: child.component
            opacity: root.kind === 1 ? (child.leaving ? child.t : Math.max(0, child.t * 2 - 1))
                                     : (root.kind === 3 ? 0.6 + 0.4 * child.t : child.t)
            scale: root.kind === 2 ? 0.4 + 0.6 * child.t : (root.kind === 3 ? child.t : 1)
            rotation: root.kind === 3 ? 360 * (0.8 + 0.2 * child.t) : 0

            NumberAnimation on t {
                id: enter

                running: child.entering
                from: 0
                to: 1
                duration: root.duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.bezier(root.kind >= 2 ? (root.kind === 2 ? "easeInBack" : "easeOutBack")
                                                                  : "easeOut")
            }

            NumberAnimation {
                id: out

                target: child
                property: "t"
                to: 0
                duration: root.duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.bezier(root.kind >= 2 ? (root.kind === 2 ? "easeOutBack" : "easeInBack")
                                                                  : "easeIn")
                onFinished: child.destroy()
            }
        }
    }
}
