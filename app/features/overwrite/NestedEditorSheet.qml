import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets

// The frame of the nested editors (a custom rule, a proxy group): a sheet
// with a page stack of its own over a barrier that catches taps. In a
// mobile-wide window it is a bottom sheet (each page as high as it needs,
// at most its `heightShare` of the window), otherwise a side sheet 400 wide.
// Every page is pushed with the editor's `session`, the one place its record
// lives. The session decides what back and a tap outside do; the sheet only
// pops a page (`popChoiceRequested`) or closes (`closeRequested`), and
// releases the session (`release()`) once closed.
Popup {
    id: sheet

    required property QtObject session
    required property Component firstPage
    readonly property bool mobile: sheet.parent ? sheet.parent.width <= 600 : true
    readonly property alias stack: stack
    // Off: pages and the sheet appear at once (previews).
    property bool animated: true

    function push(page, properties) {
        const args = properties || {};
        args.session = sheet.session;
        stack.push(page, args);
    }

    objectName: "nestedEditorSheet"
    parent: Overlay.overlay
    x: 0
    y: 0
    width: sheet.parent ? sheet.parent.width : 0
    height: sheet.parent ? sheet.parent.height : 0
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: Popup.NoAutoClose

    background: Rectangle {
        color: "#000000"
        opacity: 0.54 * sheet.opacity
    }

    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: sheet.animated ? 200 : 0
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: sheet.animated ? 150 : 0
        }
    }

    contentItem: FocusScope {
        focus: true
        Keys.onEscapePressed: sheet.session.back()
        Keys.onBackPressed: sheet.session.back()

        MouseArea {
            // Only a tap that began on the barrier counts: the release of
            // the tap that opened the sheet does not close it.
            property bool armed: false

            objectName: "nestedSheetBarrier"
            anchors.fill: parent
            onPressed: armed = true
            onCanceled: armed = false
            onReleased: mouse => {
                if (armed && containsMouse)
                    sheet.session.tapOutside();
                armed = false;
            }
        }

        Rectangle {
            id: panel

            readonly property real share: stack.currentItem && stack.currentItem.heightShare !== undefined
                                          ? stack.currentItem.heightShare : 1
            readonly property real wanted: stack.currentItem ? stack.currentItem.implicitHeight : 0

            objectName: "nestedSheetPanel"
            width: sheet.mobile ? parent.width : Math.min(400, parent.width)
            height: sheet.mobile ? Math.min(panel.wanted, parent.height * panel.share) : parent.height
            x: parent.width - panel.width
            y: parent.height - panel.height
            color: sheet.mobile ? Theme.surfaceContainerLow : Theme.surface
            radius: sheet.mobile ? 28 : 0
            clip: true

            Behavior on height {
                enabled: sheet.animated

                NumberAnimation {
                    duration: sheet.animated ? 300 : 0
                    easing.type: Easing.InOutCubic
                }
            }

            // Square bottom corners under the rounded top ones.
            Rectangle {
                visible: sheet.mobile
                width: parent.width
                height: 28
                y: parent.height - 28
                color: parent.color
            }

            // Taps on the panel stay on the panel.
            MouseArea {
                anchors.fill: parent
            }

            StackView {
                id: stack

                objectName: "nestedSheetStack"
                anchors.fill: parent
                focus: true
                onDepthChanged: sheet.session.choiceOpen = stack.depth > 1

                pushEnter: motion.pushEnter
                pushExit: motion.pushExit
                popEnter: motion.popEnter
                popExit: motion.popExit

                // The pages move along the horizontal axis in every layout.
                PageTransitions {
                    id: motion

                    mobile: true
                    animated: sheet.animated
                }
            }
        }
    }

    Connections {
        target: sheet.session

        function onPopChoiceRequested() {
            if (stack.depth > 1)
                stack.pop();
        }

        function onCloseRequested() {
            sheet.close();
        }
    }

    Component.onCompleted: {
        sheet.push(sheet.firstPage, {sheet: sheet});
        sheet.open();
    }
    // The sheet and its pages go first, then the session they read.
    onClosed: {
        const session = sheet.session;
        sheet.destroy();
        if (typeof session.release === "function")
            session.release();
    }
}
