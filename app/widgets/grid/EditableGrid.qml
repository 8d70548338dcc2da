import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets

// The cell grid in its editing form. Items wobble, carry a delete button and
// follow the pointer when dragged; the others glide to their new places and
// a dropped item springs into its slot before the order is committed. The
// order, the drag and every commit live in `controller` (EditableGridState);
// `save` follows each commit and `controller.snapshot` is the current order.
// Each item is a map with "crossAxisCellCount" and "mainAxisCellCount" (0
// for its own height); `delegate` draws one and receives it as `modelData`.
// The items' own content takes no input here.
Item {
    id: root

    // The starting items; read once.
    property var items: []
    property int crossAxisCount: 2
    property real mainAxisSpacing: 8
    property real crossAxisSpacing: 8
    property Component delegate
    readonly property alias controller: ctl
    readonly property alias cellGrid: grid
    readonly property bool shown: root.ViewLifecycle.shown
    property real shake: 0

    signal save

    // Where each item is shown and the grid's size, for the state's arithmetic.
    function measure() {
        const rects = [];
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i);
            rects.push(item ? Qt.rect(item.x, item.y, item.width, item.height) : Qt.rect(0, 0, 0, 0));
        }
        ctl.measure(rects, Qt.size(grid.width, grid.height));
    }

    // Keyboard editing: moves the item and keeps the focus on it.
    function moveFocused(index, delta) {
        const to = Math.max(0, Math.min(ctl.length - 1, index + delta));
        ctl.moveBy(index, delta);
        const item = repeater.itemAt(to);
        if (item)
            item.forceActiveFocus();
    }

    function scrollArea() {
        for (let p = root.parent; p; p = p.parent) {
            if (p.contentY !== undefined && p.flickableDirection !== undefined)
                return p;
        }
        return null;
    }

    implicitHeight: grid.implicitHeight
    Component.onDestruction: ctl.dispose()

    EditableGridState {
        id: ctl

        items: root.items
        mainAxisSpacing: root.mainAxisSpacing
        crossAxisSpacing: root.crossAxisSpacing
        onSaved: root.save()
    }

    // The wobble's clock: only while editing and shown.
    NumberAnimation on shake {
        from: 0
        to: 1
        duration: 480
        loops: Animation.Infinite
        running: root.shown && !ctl.settling
    }

    CellGrid {
        id: grid

        objectName: "editableCellGrid"
        width: root.width
        crossAxisCount: root.crossAxisCount
        mainAxisSpacing: root.mainAxisSpacing
        crossAxisSpacing: root.crossAxisSpacing
        // No taps while a dropped item springs into place.
        enabled: !ctl.settling

        Repeater {
            id: repeater

            model: ctl.items

            Item {
                id: cell

                required property var modelData
                required property int index
                readonly property bool dragged: ctl.dragIndex === cell.index
                readonly property bool wobbling: !ctl.settling && !cell.dragged && !cell.deleting
                readonly property point shift: ctl.translations[cell.index] !== undefined ? ctl.translations[cell.index] : Qt.point(0, 0)
                property bool deleting: false

                objectName: "gridItem" + cell.index
                GridItem.crossAxisCellCount: cell.modelData.crossAxisCellCount || 1
                GridItem.mainAxisCellCount: cell.modelData.mainAxisCellCount || 0
                implicitHeight: content.item ? content.item.implicitHeight : 0
                activeFocusOnTab: true
                Accessible.role: Accessible.ListItem
                Keys.onLeftPressed: root.moveFocused(cell.index, -1)
                Keys.onRightPressed: root.moveFocused(cell.index, 1)
                Keys.onUpPressed: root.moveFocused(cell.index, -root.crossAxisCount)
                Keys.onDownPressed: root.moveFocused(cell.index, root.crossAxisCount)
                Keys.onDeletePressed: deleteButton.clicked()

                transform: Translate {
                    x: cell.shift.x
                    y: cell.shift.y

                    Behavior on x {
                        NumberAnimation {
                            duration: ctl.previewMs
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: [0.22, 0.72, 0.24, 1.08, 1, 1]
                        }
                    }
                    Behavior on y {
                        NumberAnimation {
                            duration: ctl.previewMs
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: [0.22, 0.72, 0.24, 1.08, 1, 1]
                        }
                    }
                }

                Item {
                    id: body

                    anchors.fill: parent
                    rotation: cell.wobbling ? 0.01 * Math.sin(2 * Math.PI * root.shake + cell.index * Math.PI / 2) * 180 / Math.PI : 0
                    opacity: cell.dragged ? (ctl.settling ? 0 : 0.6) : 1

                    Loader {
                        id: content

                        width: parent.width
                        height: parent.height
                        sourceComponent: root.delegate
                        // The content is inert inside the editing grid.
                        enabled: false
                        onLoaded: content.item.modelData = Qt.binding(() => cell.modelData)
                    }

                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: "transparent"
                        border.width: cell.activeFocus ? 2 : 0
                        border.color: Theme.primary
                    }
                }

                DragHandler {
                    id: drag

                    property point grab
                    property point topLeft

                    target: null
                    enabled: !ctl.settling && !cell.deleting
                    dragThreshold: 1
                    onActiveChanged: {
                        if (drag.active) {
                            root.measure();
                            drag.grab = drag.centroid.pressPosition;
                            ctl.dragStarted(cell.index);
                            feedback.show(cell.modelData, cell.width, cell.height);
                            drag.follow();
                        } else {
                            feedback.visible = false;
                            scroller.area = null;
                            ctl.dragEnded(drag.topLeft);
                        }
                    }
                    onCentroidChanged: {
                        if (drag.active)
                            drag.follow();
                    }

                    function follow() {
                        const atGrid = grid.mapFromItem(cell, drag.centroid.position.x, drag.centroid.position.y);
                        drag.topLeft = Qt.point(atGrid.x - drag.grab.x, atGrid.y - drag.grab.y);
                        const onOverlay = grid.mapToItem(feedback.parent, drag.topLeft.x, drag.topLeft.y);
                        feedback.x = onOverlay.x;
                        feedback.y = onOverlay.y;
                        ctl.dragMoved(atGrid);
                        scroller.follow(cell.mapToItem(null, drag.centroid.position.x, drag.centroid.position.y));
                    }
                }

                RoundButton {
                    id: deleteButton

                    objectName: "deleteButton" + cell.index
                    visible: cell.wobbling
                    x: cell.width - width + 8
                    y: -8
                    z: 2
                    width: 24
                    height: 24
                    padding: 2
                    topInset: 0
                    bottomInset: 0
                    leftInset: 0
                    rightInset: 0
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "delete"
                    background: Rectangle {
                        radius: 12
                        color: Theme.primary
                    }
                    contentItem: Icon {
                        name: "close"
                        size: 20
                        color: Theme.onPrimary
                    }
                    onClicked: {
                        if (cell.deleting)
                            return;
                        cell.deleting = true;
                        vanish.start();
                    }
                }

                ParallelAnimation {
                    id: vanish

                    NumberAnimation {
                        target: body
                        property: "scale"
                        from: 1
                        to: 0.4
                        duration: 300
                        easing.type: Easing.InCubic
                    }
                    NumberAnimation {
                        target: body
                        property: "opacity"
                        from: 1
                        to: 0
                        duration: 300
                        easing.type: Easing.InCubic
                    }
                    onFinished: {
                        root.measure();
                        ctl.remove(cell.index);
                    }
                }
            }
        }
    }

    // The dropped item springing into its slot.
    Item {
        id: settle

        objectName: "settleCopy"
        visible: ctl.settling
        z: 10
        width: ctl.dragSize.width
        height: ctl.dragSize.height

        Loader {
            id: settleContent

            anchors.fill: parent
            active: ctl.settling
            enabled: false
            sourceComponent: root.delegate
            onLoaded: {
                const list = ctl.snapshot;
                settleContent.item.modelData = list[ctl.dragPosition];
            }
        }

        SpringCurve {
            id: spring

            mass: 1
            stiffness: 180
            damping: 18
        }

        ParallelAnimation {
            id: settleMotion

            NumberAnimation {
                target: settle
                property: "x"
                from: ctl.settleFrom.x
                to: ctl.settleTo.x
                duration: ctl.settleMs
                easing: spring.easing
            }
            NumberAnimation {
                target: settle
                property: "y"
                from: ctl.settleFrom.y
                to: ctl.settleTo.y
                duration: ctl.settleMs
                easing: spring.easing
            }
        }

        Connections {
            target: ctl

            function onSettlingChanged() {
                if (ctl.settling)
                    settleMotion.restart();
                else
                    settleMotion.stop();
            }
        }
    }

    // The dragged item under the pointer, raised above everything.
    Item {
        id: feedback

        function show(data, w, h) {
            feedback.width = w;
            feedback.height = h;
            feedbackContent.active = false;
            feedbackContent.data0 = data;
            feedbackContent.active = true;
            feedback.visible = true;
        }

        objectName: "dragFeedback"
        parent: root.Window.contentItem ? root.Window.contentItem : root
        visible: false
        z: 1000

        Rectangle {
            anchors.fill: parent
            anchors.margins: -2
            radius: 14
            color: Theme.surfaceContainerHigh
            border.color: Theme.outlineVariant
            opacity: 0.9
        }

        Loader {
            id: feedbackContent

            property var data0

            anchors.fill: parent
            active: false
            enabled: false
            sourceComponent: root.delegate
            onLoaded: feedbackContent.item.modelData = feedbackContent.data0
        }
    }

    // Scrolls the enclosing area while the dragged item reaches its edges.
    Timer {
        id: scroller

        property var area: null
        property real speed: 0

        function follow(scenePoint) {
            const a = root.scrollArea();
            if (!a) {
                scroller.area = null;
                return;
            }
            const local = a.mapFromItem(null, scenePoint.x, scenePoint.y);
            const edge = 40;
            scroller.speed = local.y < edge ? -(edge - local.y) / 4 : (local.y > a.height - edge ? (local.y - a.height + edge) / 4 : 0);
            scroller.area = scroller.speed !== 0 ? a : null;
        }

        interval: 16
        repeat: true
        running: scroller.area !== null && ctl.dragging
        onTriggered: {
            const a = scroller.area;
            const most = Math.max(0, a.contentHeight - a.height);
            a.contentY = Math.max(0, Math.min(most, a.contentY + scroller.speed));
        }
    }
}
