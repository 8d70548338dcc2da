import QtQuick
import Brisel.Widgets

// What makes a drawn shape of the edition pages a control: laid over the
// shape (anchors.fill: parent), it is a stop of the Tab chain (scrolled
// into view when it gets the focus), draws the focus ring round the shape
// while the keyboard holds the focus, and reports `activated` on a tap, on
// Return, Enter or Space and on the accessible press or toggle, unless it
// is `inert` (a busy shape keeps its place in the chain).
// The accessibility tree sees it with `role` and with `text`, the shape's
// visible label; a choice among several (a tab, a row, a plan) says whether
// it is the chosen one through `chosen`.
// A plain item rather than one of Qt's buttons: a button announces itself
// to the screen reader as a push button before any role given here, and the
// reader keeps that.
Item {
    id: control

    // Accessible.Button, Link, CheckBox, RadioButton, ListItem or PageTab.
    property int role: Accessible.Button
    property string text
    // Whether this is the chosen one of its group (tabs, rows, options).
    property bool chosen: false
    // The ring: the shape's corner radius, the gap between shape and ring.
    property real ringRadius: 0
    property real ringGap: 2
    property color ringColor: "#000100"
    property bool inert: false
    // The arrow keys step through the Tab chain too (rows, tabs, tiles).
    property bool arrowKeys: true
    readonly property bool pressed: pointer.pressed
    // The focus came with a press of the pointer: no ring then.
    property bool pointerFocus: false

    signal activated

    activeFocusOnTab: true
    Accessible.role: control.role
    Accessible.name: control.text
    Accessible.focusable: true
    Accessible.checkable: control.role === Accessible.CheckBox || control.role === Accessible.RadioButton
    Accessible.checked: control.chosen
    Accessible.selectable: control.role === Accessible.ListItem || control.role === Accessible.PageTab
    Accessible.selected: control.chosen
    Accessible.onPressAction: control.activate()
    Accessible.onToggleAction: control.activate()

    function activate() {
        if (!control.inert)
            control.activated();
    }

    onActiveFocusChanged: {
        if (activeFocus)
            FocusTraversal.reveal(control);
        else
            control.pointerFocus = false;
    }

    MouseArea {
        id: pointer

        anchors.fill: parent
        onPressed: {
            if (!control.activeFocus) {
                control.pointerFocus = true;
                control.forceActiveFocus(Qt.MouseFocusReason);
            }
        }
        onClicked: control.activate()
    }

    Rectangle {
        objectName: "focusRing"
        visible: control.activeFocus && !control.pointerFocus
        anchors.fill: parent
        anchors.margins: -control.ringGap
        radius: control.ringRadius > 0 ? control.ringRadius + control.ringGap : 0
        color: "transparent"
        border.width: 2
        border.color: control.ringColor
    }

    Keys.onReturnPressed: control.activate()
    Keys.onEnterPressed: control.activate()
    Keys.onPressed: event => {
        if (event.modifiers !== Qt.NoModifier)
            return;
        if (event.key === Qt.Key_Space) {
            event.accepted = true;
            if (!event.isAutoRepeat)
                control.activate();
            return;
        }
        if (!control.arrowKeys)
            return;
        const forward = event.key === Qt.Key_Down || event.key === Qt.Key_Right;
        const back = event.key === Qt.Key_Up || event.key === Qt.Key_Left;
        if (!forward && !back)
            return;
        const next = control.nextItemInFocusChain(forward);
        if (next && next !== control) {
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
            event.accepted = true;
        }
    }
}
