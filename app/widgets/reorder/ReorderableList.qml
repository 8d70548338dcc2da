import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets

// The one reorderable list of the client, over any list model with
// move(from, to). `row` builds a row; it gets `entry` (the model's roles),
// `rowIndex` and `dragging`. A drag starts on a long press (or at once on an
// item named "dragHandle" inside the row when `handles` is on); the dragged
// copy is the row under the proxy decorator (it lifts to 1.02), the others
// glide aside, and the list scrolls by itself while the copy is near an
// edge. Ctrl+Up and Ctrl+Down move the current row. Every move goes to the
// model at once; `moved(from, to)` reports each step, `dropped(from, to)`
// the whole dragState.
ListView {
    id: root

    required property Component row
    property bool handles: false
    property int longPressMs: 500
    readonly property bool dragActive: dragState.index >= 0

    signal moved(int from, int to)
    signal dropped(int from, int to)
    signal activated(int index)

    function moveRow(from, to) {
        if (from === to || from < 0 || to < 0)
            return false;
        if (!root.model.move(from, to))
            return false;
        root.moved(from, to);
        return true;
    }

    // The drag's state.
    QtObject {
        id: dragState

        property int index: -1
        property int startIndex: -1
        property real grabOffset: 0
        property real pointerY: 0      // in the list's own coordinates
        property var entry: null
        property real rowHeight: 0

        function begin(slot, yInSlot) {
            dragState.index = slot.index;
            dragState.startIndex = slot.index;
            dragState.grabOffset = yInSlot;
            dragState.entry = slot.entry;
            dragState.rowHeight = slot.height;
            dragState.pointerY = slot.mapToItem(root, 0, yInSlot).y;
            root.currentIndex = slot.index;
            lift.restart();
        }

        function follow(yInList) {
            dragState.pointerY = yInList;
            dragState.retarget();
        }

        function retarget() {
            if (dragState.index < 0)
                return;
            const centre = dragState.pointerY - dragState.grabOffset + dragState.rowHeight / 2 + root.contentY;
            let target = root.indexAt(root.width / 2, centre);
            if (target < 0)
                target = centre < root.originY + root.topMargin ? 0 : root.count - 1;
            if (target !== dragState.index && root.moveRow(dragState.index, target)) {
                dragState.index = target;
                root.currentIndex = target;
            }
        }

        function end() {
            if (dragState.index < 0)
                return;
            const from = dragState.startIndex;
            const to = dragState.index;
            dragState.index = -1;
            dragState.startIndex = -1;
            dragState.entry = null;
            if (from !== to)
                root.dropped(from, to);
        }
    }

    // Our own scrolling while the dragged copy is near an edge; it stops
    // with the dragState. A step is per 16 ms of real time, so a late timer
    // (a busy machine) does not slow the scrolling down.
    Timer {
        id: edgeScroll

        property real lastTick: 0

        objectName: "reorderEdgeScroll"
        interval: 16
        repeat: true
        running: root.dragActive
        onRunningChanged: edgeScroll.lastTick = Date.now()
        onTriggered: {
            const now = Date.now();
            const frames = Math.max(1, Math.min(4, (now - edgeScroll.lastTick) / 16));
            edgeScroll.lastTick = now;
            const step = ReorderRules.scrollStep(dragState.pointerY, root.height) * frames;
            if (step === 0)
                return;
            const top = root.originY - root.topMargin;
            const bottom = Math.max(top, root.originY + root.contentHeight + root.bottomMargin - root.height);
            const next = Math.max(top, Math.min(bottom, root.contentY + step));
            if (next !== root.contentY) {
                root.contentY = next;
                dragState.retarget();
            }
        }
    }

    focus: true
    clip: true
    keyNavigationEnabled: true
    boundsBehavior: Flickable.StopAtBounds
    interactive: !root.dragActive
    highlightFollowsCurrentItem: false
    Accessible.role: Accessible.List

    Keys.onPressed: event => {
        if (!(event.modifiers & Qt.ControlModifier) || (event.key !== Qt.Key_Up && event.key !== Qt.Key_Down))
            return;
        const target = ReorderRules.keyboardTarget(root.currentIndex, event.key === Qt.Key_Up ? -1 : 1, root.count);
        event.accepted = true;
        if (target < 0)
            return;
        const from = root.currentIndex;
        if (root.moveRow(from, target)) {
            root.currentIndex = target;
            root.positionViewAtIndex(target, ListView.Contain);
            root.dropped(from, target);
        }
    }
    Keys.onReturnPressed: root.activated(root.currentIndex)
    Keys.onEnterPressed: root.activated(root.currentIndex)

    displaced: Transition {
        NumberAnimation {
            properties: "y"
            duration: 200
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.bezier("easeInOut")
        }
    }
    moveDisplaced: Transition {
        NumberAnimation {
            properties: "y"
            duration: 200
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.bezier("easeInOut")
        }
    }

    delegate: Item {
        id: slot

        required property int index
        required property var model
        readonly property var entry: slot.model
        readonly property bool isDragged: root.dragActive && dragState.index === slot.index

        objectName: "reorderSlot" + slot.index
        width: ListView.view ? ListView.view.width : 0
        implicitHeight: holder.item ? holder.item.implicitHeight : 0
        height: slot.implicitHeight

        Loader {
            id: holder

            width: slot.width
            // The row stays in place, out of sight, while its copy is dragged.
            opacity: slot.isDragged ? 0 : 1
            sourceComponent: root.row
            onLoaded: {
                holder.item.width = Qt.binding(() => holder.width);
                if ("entry" in holder.item)
                    holder.item.entry = Qt.binding(() => slot.entry);
                if ("rowIndex" in holder.item)
                    holder.item.rowIndex = Qt.binding(() => slot.index);
                if ("isCurrent" in holder.item)
                    holder.item.isCurrent = Qt.binding(() => root.activeFocus && root.currentIndex === slot.index);
            }
        }

        MouseArea {
            id: starter

            property bool armed: false

            objectName: "reorderStarter"
            anchors.fill: parent
            propagateComposedEvents: true
            pressAndHoldInterval: root.longPressMs
            preventStealing: starter.armed
            onPressed: mouse => {
                const handle = root.handles ? holder.item && holder.item.dragHandle : null;
                if (handle) {
                    const p = starter.mapToItem(handle, mouse.x, mouse.y);
                    if (p.x >= 0 && p.y >= 0 && p.x <= handle.width && p.y <= handle.height) {
                        starter.armed = true;
                        dragState.begin(slot, mouse.y);
                        return;
                    }
                }
                mouse.accepted = true;
            }
            onPressAndHold: mouse => {
                starter.armed = true;
                dragState.begin(slot, mouse.y);
            }
            onPositionChanged: mouse => {
                if (starter.armed)
                    dragState.follow(starter.mapToItem(root, mouse.x, mouse.y).y);
            }
            onReleased: mouse => {
                if (starter.armed) {
                    starter.armed = false;
                    dragState.end();
                    return;
                }
                // A plain tap goes on to the row.
                root.currentIndex = slot.index;
                if (holder.item) {
                    const p = starter.mapToItem(holder.item, mouse.x, mouse.y);
                    root.tapAt(holder.item, p.x, p.y);
                }
            }
            onCanceled: {
                if (starter.armed) {
                    starter.armed = false;
                    dragState.end();
                }
            }
        }
    }

    // A tap that was not a drag goes to the innermost enabled button under
    // it (a check box inside the row, else the row itself).
    function tapAt(item, x, y) {
        const hit = root.buttonAt(item, x, y);
        if (hit)
            hit.clicked();
    }

    function buttonAt(item, x, y) {
        for (let i = item.children.length - 1; i >= 0; --i) {
            const c = item.children[i];
            if (!c.visible || !c.enabled)
                continue;
            const q = item.mapToItem(c, x, y);
            if (q.x < 0 || q.y < 0 || q.x >= c.width || q.y >= c.height)
                continue;
            const inner = root.buttonAt(c, q.x, q.y);
            if (inner)
                return inner;
        }
        return typeof item.clicked === "function" ? item : null;
    }

    // The dragged copy.
    Loader {
        id: proxy

        objectName: "reorderProxy"
        active: root.dragActive
        z: 10
        x: 0
        y: dragState.pointerY - dragState.grabOffset
        width: root.width
        sourceComponent: root.row
        scale: 1 + 0.02 * lift.value
        ProxyDecoratorProvider.isProxy: true
        onLoaded: {
            proxy.item.width = Qt.binding(() => proxy.width);
            if ("entry" in proxy.item)
                proxy.item.entry = Qt.binding(() => dragState.entry);
            if ("dragging" in proxy.item)
                proxy.item.dragging = true;
        }
    }

    NumberAnimation {
        id: lift

        property real value: 0

        target: lift
        property: "value"
        from: 0
        to: 1
        duration: 200
        easing.type: Easing.BezierSpline
        easing.bezierCurve: Motion.bezier("easeInOut")
    }
}
