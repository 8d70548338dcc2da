import QtQuick
import QtQuick.Layouts
import Brisel.Theme

// A card's header: an optional icon, the label on one line (a cut label
// shows its whole text as a tooltip) and actions at the end.
Item {
    id: root

    property string label
    property string iconName
    property list<Item> actions
    property real leftPadding: Theme.mAp(16)
    property real topPadding: Theme.mAp(16)
    property real rightPadding: Theme.mAp(16)
    property real bottomPadding: Theme.mAp(16)
    readonly property real actionReduction: root.actions.length > 0 ? Theme.mAp(8) : 0

    implicitWidth: row.implicitWidth + root.leftPadding + root.rightPadding
    implicitHeight: row.implicitHeight + Math.max(0, root.topPadding - root.actionReduction)
                    + Math.max(0, root.bottomPadding - root.actionReduction)

    RowLayout {
        id: row

        x: root.leftPadding
        y: Math.max(0, root.topPadding - root.actionReduction)
        width: root.width - root.leftPadding - root.rightPadding
        spacing: 8

        Icon {
            visible: root.iconName.length > 0
            name: root.iconName.length > 0 ? root.iconName : "image"
            color: Theme.onSurfaceVariant
        }

        TooltipText {
            objectName: "infoHeaderLabel"
            Layout.fillWidth: true
            text: root.label
            font: Theme.font("titleSmall")
            color: Theme.onSurfaceVariant
        }

        Row {
            visible: root.actions.length > 0
            Layout.preferredHeight: Theme.titleSmallHeight + Theme.ap(16)
            children: root.actions
        }
    }
}
