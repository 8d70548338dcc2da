import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.Theme
import Brisel.Widgets

// One rule of a rule list: its type and content on the left; on the right
// the invalid mark (when its target cannot be used), the target in its
// status colour, and the selection's check box. A press toggles the
// selection while the list is selecting, else edits the rule.
DecorationListItem {
    id: root

    // The list model's roles of this row.
    property var entry: ({})
    property bool selecting: false

    signal toggleSelected
    signal edit
    signal showInvalid

    readonly property color statusColor: RuleColors.statusColor((root.entry.status || ""), Theme.primary, Theme.tertiary,
                                                                 Theme.error)

    objectName: "ruleItem"
    title: (root.entry.action || "")
    isSelected: !!root.entry.selected
    invalid: !!root.entry.invalid
    selectsOnTap: root.selecting
    minVerticalPadding: 0
    contentRightPadding: 4
    implicitWidth: 300
    implicitHeight: Theme.bodyLargeHeight + Theme.bodyMediumHeight + 12
    onSelectedToggled: root.toggleSelected()
    onPressedRow: root.edit()

    contentItem: RowLayout {
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            Text {
                objectName: "ruleAction"
                Layout.fillWidth: true
                text: (root.entry.action || "")
                font: Theme.font("bodyLarge", ["toJetBrainsMono"])
                color: Theme.onSurface
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            Text {
                id: contentText

                objectName: "ruleContent"
                Layout.fillWidth: true
                text: (root.entry.content || "")
                font: Theme.font("bodyMedium", ["toJetBrainsMono"])
                color: Theme.opacity(Theme.onSurface, 0.6)
                elide: Text.ElideRight
                maximumLineCount: 1
                ToolTip.visible: contentText.truncated && contentHover.hovered
                ToolTip.text: (root.entry.content || "")

                HoverHandler {
                    id: contentHover
                }
            }
        }

        IconButton {
            objectName: "ruleInvalid"
            visible: !!root.entry.invalid
            implicitWidth: Theme.ap(16) + 8
            implicitHeight: Theme.ap(16) + 8
            iconName: "info"
            iconColor: Theme.error
            text: (root.entry.invalidMessage || "")
            onClicked: root.showInvalid()
            contentItem: Icon {
                name: "info"
                size: Theme.ap(16)
                color: Theme.error
            }
        }

        Text {
            objectName: "ruleTarget"
            Layout.maximumWidth: root.width * 0.4
            text: (root.entry.target || "")
            font: Theme.font("bodyMedium", ["toJetBrainsMono"])
            color: root.statusColor
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        CommonCheckBox {
            objectName: "ruleCheck"
            value: !!root.entry.selected
            onValueToggled: root.toggleSelected()
        }
    }
}
