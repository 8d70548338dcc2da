import QtQuick
import Brisel.Theme

// The empty state of a list: an illustration over a label, the group at
// the horizontal centre and 37.5 % down the available height.
Item {
    id: root

    property string label
    // One of the illustrations (EmptyIllustration { kind: "log" }) or any item.
    property Component illustration

    Column {
        id: group

        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(0, (root.height - group.height) * 0.375)
        spacing: 16

        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            sourceComponent: root.illustration
        }

        Text {
            objectName: "nullStatusLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, root.width - 32)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.label
            font: Theme.font("titleMedium", ["toBold"])
            color: Theme.opacity(Theme.onSurface, 0.8)
        }
    }
}
