import QtQuick
import Brisel.Theme

// Makes the icon buttons inside it compact: 4 px horizontal and no vertical
// padding, the tap target shrunk to the button, icons of 20 px at the text
// scale (`Theme.ap(20)`).
Item {
    id: root

    default property alias content: holder.data
    // Reading textScale makes the size follow a rebuilt theme.
    readonly property real iconSize: Theme.textScale > 0 ? Theme.ap(20) : 20

    function restyle(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i];
            if (child.iconName !== undefined && child.leftPadding !== undefined) {
                child.leftPadding = 4;
                child.rightPadding = 4;
                child.topPadding = 0;
                child.bottomPadding = 0;
                child.implicitWidth = Qt.binding(() => root.iconSize + 8);
                child.implicitHeight = Qt.binding(() => root.iconSize);
                if (child.contentItem && child.contentItem.size !== undefined)
                    child.contentItem.size = Qt.binding(() => root.iconSize);
            }
            root.restyle(child);
        }
    }

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Component.onCompleted: root.restyle(holder)

    Item {
        id: holder

        anchors.fill: parent
    }
}
