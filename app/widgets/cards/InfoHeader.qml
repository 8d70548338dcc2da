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
    // A label too long for its space first wraps between words, up to
    // `maximumLineCount` lines, then gets smaller (to `minimumScale` of its
    // size at the least) before anything is cut.
    property bool fitsLabel: false
    property int maximumLineCount: 1
    property real minimumScale: 0.8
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
            id: labelText

            readonly property font styleFont: Theme.font("titleSmall")

            objectName: "infoHeaderLabel"
            Layout.fillWidth: true
            // A fitted label takes the row's free width whatever its own
            // (its size follows that width).
            Layout.preferredWidth: root.fitsLabel ? 0 : -1
            text: root.label
            wrapMode: root.fitsLabel && root.maximumLineCount > 1 ? Text.WordWrap : Text.NoWrap
            maximumLineCount: root.fitsLabel ? root.maximumLineCount : 1
            font: root.fitsLabel
                  ? Theme.fittedFont(root.label, labelText.styleFont, labelText.width, root.maximumLineCount,
                                     Math.round(labelText.styleFont.pixelSize * root.minimumScale))
                  : labelText.styleFont
            color: Theme.onSurfaceVariant
        }

        Row {
            visible: root.actions.length > 0
            Layout.preferredHeight: Theme.titleSmallHeight + Theme.ap(16)
            children: root.actions
        }
    }
}
