import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// One log line: the payload (selectable) coloured by its level, the level
// as a chip that adds a keyword, and the time the line came in.
Item {
    id: root

    property string payload
    property string level
    property string dateTime

    signal keyword(string text)

    function levelColor(level) {
        switch (level) {
        case "debug":
            return Theme.onSurfaceVariant;
        case "warning":
            return Theme.tertiary;
        case "error":
            return Theme.error;
        case "silent":
            return Theme.outline;
        default:
            return Theme.onSurface;
        }
    }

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
            color: root.levelColor(root.level)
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
