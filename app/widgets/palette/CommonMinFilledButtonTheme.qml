import QtQuick
import QtQuick.Controls

// Makes the filled buttons inside it compact: 8 px horizontal and no
// vertical padding, no inset around the button (the tap target is the
// button itself).
Item {
    id: root

    default property alias content: holder.data

    function restyle(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i];
            if (child instanceof Button) {
                child.leftPadding = 8;
                child.rightPadding = 8;
                child.topPadding = 0;
                child.bottomPadding = 0;
                child.topInset = 0;
                child.bottomInset = 0;
                child.leftInset = 0;
                child.rightInset = 0;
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
