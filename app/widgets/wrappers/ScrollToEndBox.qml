import QtQuick
import Brisel.Theme
import Brisel.Widgets

// Keeps `controller` (the list inside) at its end while `enable` is on:
// switching it on jumps there, and a new `dataSource` that differs element
// by element scrolls there in 200 ms after the frame that shows it, and so
// does a change of the list's height, content height or origin (at most one
// layout and step per pass of the event loop, however many changes came
// before it). A drag,
// flick or wheel by the user emits `cancelToEnd` (the owner switches
// `enable` off), except during the jump of switching on.
Item {
    id: root

    property Flickable controller
    property var dataSource
    property bool enable: true
    property bool jumping: false
    property var lastSource
    readonly property bool scrolling: slide.running
    default property alias content: holder.data

    signal cancelToEnd
    signal reachedEnd

    // At the end, not past it: a list that re-estimates the rows it has
    // not built can leave its view below its last row, showing nothing.
    function atEnd() {
        const c = root.controller;
        return !c || Math.abs(c.contentY - root.endY()) <= 0.5;
    }

    function endY() {
        const c = root.controller;
        return Math.max(c.originY - c.topMargin, c.originY + c.contentHeight + c.bottomMargin - c.height);
    }

    // Asks for one step to the end after this pass of the event loop: any
    // number of size changes before it (a burst of rows) lay the list out
    // once (Qt.callLater runs one function once per pass).
    function tryToEnd() {
        Qt.callLater(root.settle);
    }

    function settle() {
        const c = root.controller;
        if (!c || !root.visible) {
            root.jumping = false;
            root.reachedEnd();
            return;
        }
        // A list lays out new rows with the next frame: its height must
        // count them before the end is known.
        if (typeof c.forceLayout === "function")
            c.forceLayout();
        if (root.atEnd()) {
            root.jumping = false;
            root.reachedEnd();
            return;
        }
        slide.to = root.endY();
        slide.restart();
    }

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    onEnableChanged: {
        if (root.enable) {
            root.jumping = true;
            root.tryToEnd();
        } else {
            slide.stop();
        }
    }
    // A list covered while it grew shows its end when it is shown again.
    onVisibleChanged: {
        if (root.visible && root.enable)
            root.tryToEnd();
    }
    onDataSourceChanged: {
        const same = WrapperRules.sameEntries(root.lastSource, root.dataSource);
        root.lastSource = Array.isArray(root.dataSource) ? root.dataSource.slice() : root.dataSource;
        if (root.enable && !same)
            root.tryToEnd();
    }

    Item {
        id: holder

        anchors.fill: parent
    }

    NumberAnimation {
        id: slide

        target: root.controller
        property: "contentY"
        duration: 200
        easing.type: Easing.BezierSpline
        easing.bezierCurve: Motion.bezier("easeOut")
        onFinished: {
            root.jumping = false;
            root.reachedEnd();
        }
    }

    Connections {
        target: root.controller

        // While following, a list that grows or is laid out anew (a page
        // still taking its size) goes on showing its end.
        function onHeightChanged() {
            if (root.enable)
                root.tryToEnd();
        }

        function onContentHeightChanged() {
            if (root.enable)
                root.tryToEnd();
        }

        // A list's start moves when it re-estimates the rows above the
        // view, and its end moves with it.
        function onOriginYChanged() {
            if (root.enable)
                root.tryToEnd();
        }

        function onMovementStarted() {
            if (root.jumping)
                return;
            slide.stop();
            root.cancelToEnd();
        }
    }

    WheelHandler {
        target: null
        onWheel: {
            if (!root.jumping)
                root.cancelToEnd();
        }
    }
}
