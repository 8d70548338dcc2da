import QtQuick

// The strip every edition title bar sits in: the background reaches up
// through the top inset (0 on the desktop) and a 15 px gap above the content.
Rectangle {
    id: strip

    // The bar's content.
    default property alias content: holder.data
    property real topInset: 0
    readonly property real extraTop: 15

    color: "transparent"
    implicitWidth: holder.childrenRect.width
    implicitHeight: topInset + extraTop + holder.childrenRect.height

    Item {
        id: holder

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: childrenRect.height
    }
}
