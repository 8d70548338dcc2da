import QtQuick
import Brisel.Theme

// Holds one row of a section (the row is moved into it) and the hairline
// under it.
Item {
    id: root

    property Item row
    property bool divider: false

    implicitHeight: (root.row ? root.row.implicitHeight : 0) + (root.divider ? 1 : 0)
    height: root.implicitHeight

    onRowChanged: root.adopt()
    Component.onCompleted: root.adopt()

    function adopt() {
        if (!root.row)
            return;
        root.row.parent = root;
        root.row.width = Qt.binding(() => root.width);
    }

    Rectangle {
        objectName: "sectionDivider"
        visible: root.divider
        y: root.height - 1
        width: root.width
        height: 1
        color: Theme.outlineVariant
    }
}
