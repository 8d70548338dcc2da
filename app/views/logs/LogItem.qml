import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// One log line: the payload (selectable) in the colour-scheme role of its
// level, the level as a chip that adds a keyword, and the time the line came
// in.
Item {
    id: root

    property string payload
    property string level
    property string colorRole: "onSurface"
    property string dateTime

    signal keyword(string text)

    implicitHeight: column.implicitHeight + 16

    ColumnLayout {
        id: column

        x: 16
        y: 8
        width: root.width - 32
        spacing: 8

        TextEdit {
            objectName: "logPayload"
            Layout.fillWidth: true
            text: root.payload
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font: Theme.font("bodyLarge")
            color: Theme[root.colorRole]
            selectionColor: Theme.primaryContainer
            selectedTextColor: Theme.onPrimaryContainer
        }
        RowLayout {
            Layout.fillWidth: true

            CommonChip {
                objectName: "logLevelChip"
                label: root.level
                onActivated: root.keyword(root.level)
            }
            Item {
                Layout.fillWidth: true
            }
            Text {
                text: root.dateTime
                font: Theme.font("labelSmall")
                color: Theme.onSurfaceVariant
            }
        }
    }
}
