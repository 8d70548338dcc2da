import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets

// An anchor for a popup: holds its target (given as children; the target
// calls open()) and shows `popup` next to it, top-right corner at the
// target's right edge, 8 above it, kept on screen (PopupGeometry). The
// popup follows the target when the window is resized. A tap outside or
// Escape closes it. A CommonPopupMenu popup closes before an entry's
// action runs.
Item {
    id: root

    property Component popup
    readonly property bool isOpen: frame.opened || frame.visible
    default property alias target: holder.data

    function open() {
        root.measure();
        frame.open();
    }

    function close() {
        frame.close();
    }

    function measure() {
        const overlay = frame.parent;
        if (!overlay)
            return;
        const p = root.mapToItem(overlay, 0, 0);
        frame.targetX = p.x;
        frame.targetY = p.y;
    }

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder

        anchors.fill: parent
    }

    onXChanged: if (frame.visible) root.measure()
    onYChanged: if (frame.visible) root.measure()

    Connections {
        target: frame.parent
        enabled: frame.visible

        function onWidthChanged() {
            Qt.callLater(root.measure);
        }
        function onHeightChanged() {
            Qt.callLater(root.measure);
        }
    }

    Popup {
        id: frame

        property real targetX: 0
        property real targetY: 0
        readonly property rect place: PopupGeometry.place(frame.parent ? frame.parent.width : 0,
                                                          frame.parent ? frame.parent.height : 0,
                                                          content.implicitWidth, content.implicitHeight,
                                                          frame.targetX, frame.targetY)

        objectName: "popupFrame"
        parent: Overlay.overlay
        x: frame.place.x
        y: frame.place.y
        width: frame.place.width
        height: frame.place.height
        padding: 0
        modal: true
        dim: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        transformOrigin: Popup.TopRight
        background: Item {}

        enter: Transition {
            NumberAnimation {
                property: "scale"
                from: 0
                to: 1
                duration: 250
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.bezier("easeOutBack")
            }
            NumberAnimation {
                property: "opacity"
                from: 0
                to: 1
                duration: 250
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.bezier("easeOutBack")
            }
        }
        exit: Transition {
            NumberAnimation {
                property: "scale"
                from: 1
                to: 0
                duration: 250
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.bezier("easeInBack")
            }
            NumberAnimation {
                property: "opacity"
                from: 1
                to: 0
                duration: 250
            }
        }

        onOpened: {
            if (content.item && typeof content.item.focusFirst === "function")
                content.item.focusFirst();
        }

        contentItem: Flickable {
            objectName: "popupScroller"
            contentWidth: width
            contentHeight: content.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // The slide of the entrance: from 2 % of the height above.
            transform: Translate {
                y: -0.02 * frame.height * (1 - Math.min(1, frame.opacity))
            }

            Loader {
                id: content

                width: parent.width
                height: Math.max(content.implicitHeight, parent.height)
                active: frame.visible
                sourceComponent: root.popup
                onLoaded: {
                    if (content.item.chosen)
                        content.item.chosen.connect(entry => {
                            frame.close();
                            if (entry && typeof entry.onPressed === "function")
                                entry.onPressed();
                        });
                }
            }

            ScrollBar.vertical: ScrollBar {}
        }
    }
}
