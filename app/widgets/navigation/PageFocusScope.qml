import QtQuick
import Brisel.Widgets

// A page's focus scope: arrow keys move in reading order inside the page
// and hand the focus on to the surrounding screen at its edges.
FocusScope {
    id: root

    Keys.onPressed: event => {
        event.accepted = false;
        if (event.modifiers !== Qt.NoModifier)
            return;
        if (event.key === Qt.Key_Down || event.key === Qt.Key_Up || event.key === Qt.Key_Left
                || event.key === Qt.Key_Right) {
            event.accepted = FocusTraversal.inDirection(root, event.key);
        }
    }
}
