import QtQuick
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// A block of the theme page: a header of label, icon and actions above its
// content, 16 apart.
ColumnLayout {
    id: root

    property string label
    property string iconName
    property list<Item> actions
    default property alias content: holder.data

    spacing: 16

    InfoHeader {
        Layout.fillWidth: true
        label: root.label
        iconName: root.iconName
        actions: root.actions
        bottomPadding: 0
    }

    Item {
        id: holder

        Layout.fillWidth: true
        implicitHeight: holder.childrenRect.height
    }
}
