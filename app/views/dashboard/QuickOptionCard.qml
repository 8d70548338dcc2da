import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// A one-row card that switches one network feature in place; a press
// elsewhere on the card opens the sheet with its setting rows.
LiveCard {
    id: root

    property bool switchedOn: false
    // The sheet's content (a URL) and its title.
    property string sheet
    property string sheetTitle

    signal switched(bool on)

    pressable: true
    onTapped: Hosts.sheets.sheet(root.sheet, {title: root.sheetTitle}, {})

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        anchors.bottomMargin: 4

        TooltipText {
            Layout.fillWidth: true
            text: L10n.revision >= 0 ? L10n.tr("options") : ""
            font: Theme.font("labelSmall")
            color: Theme.onSurfaceVariant
        }
        Switch {
            objectName: "quickSwitch"
            checked: root.switchedOn
            onToggled: root.switched(checked)
        }
    }
}
