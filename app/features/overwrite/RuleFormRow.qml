import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.Theme
import Brisel.Widgets

// One row of the rule editor: the title on the left, on the right an
// optional warning, a value in one line and a forward arrow, or a trailing
// control of its own.
DecorationListItem {
    id: root

    property int place: ItemPosition.StartAndEnd
    property string value
    property color valueColor: Theme.onSurfaceVariant
    property color titleColor: Theme.onSurface
    property string warning
    property bool arrow: false

    Layout.fillWidth: true
    ItemPositionProvider.position: root.place
    implicitWidth: 300
    implicitHeight: Theme.bodyLargeHeight + 24

    contentItem: RowLayout {
        spacing: 16

        Text {
            text: root.title
            font: Theme.font("bodyLarge")
            color: root.titleColor
            elide: Text.ElideRight
            Layout.maximumWidth: root.availableWidth * 0.5
        }

        Item {
            Layout.fillWidth: true
        }

        RowLayout {
            spacing: 4

            InfoMessageButton {
                visible: root.warning.length > 0
                iconSize: 16
                message: root.warning
            }

            Text {
                id: valueText

                visible: root.value.length > 0
                Layout.maximumWidth: root.availableWidth * 0.45
                text: root.value
                font: Theme.font("bodyMedium")
                color: root.valueColor
                elide: Text.ElideRight
                maximumLineCount: 1
                ToolTip.visible: valueText.truncated && valueHover.hovered
                ToolTip.text: root.value

                HoverHandler {
                    id: valueHover
                }
            }

            Icon {
                visible: root.arrow
                name: "arrow_forward_ios"
                size: 16
                color: root.invalid ? Theme.error : Theme.opacity(Theme.onSurface, 0.6)
            }

            Loader {
                active: root.trailing !== null
                visible: active
                sourceComponent: root.trailing
            }
        }
    }
}
