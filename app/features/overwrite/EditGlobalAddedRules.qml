import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// Switches single global added rules off (or on again) for one profile;
// each switch is stored at once and the global rule itself never changes.
BaseScaffold {
    id: root

    property string profileId: ""

    objectName: "editGlobalAddedRules"
    title: L10n.revision >= 0 ? L10n.tr("editGlobalRules") : ""

    GlobalRuleSwitchesModel {
        id: switches

        profileId: root.profileId
    }

    NullStatus {
        anchors.fill: parent
        visible: switches.count === 0
        label: L10n.revision >= 0 ? L10n.tr("nullTip", L10n.tr("rule")) : ""
        illustration: Component {
            EmptyIllustration {
                kind: "rule"
            }
        }
    }

    ListView {
        anchors.fill: parent
        visible: switches.count > 0
        model: switches
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        topMargin: 16
        bottomMargin: 16
        clip: true

        delegate: DecorationListItem {
            id: row

            required property int index
            required property string rawValue
            required property bool enabled
            required property int position

            objectName: "ruleStatusItem"
            width: ListView.view.width
            implicitWidth: 300
            implicitHeight: Theme.bodyLargeHeight + Theme.bodyMediumHeight + 12
            ItemPositionProvider.position: row.position
            title: row.rawValue
            onPressedRow: switches.toggle(row.index)

            contentItem: RowLayout {
                spacing: 8

                Text {
                    id: raw

                    Layout.fillWidth: true
                    text: row.rawValue
                    font: Theme.font("bodyMedium", ["toJetBrainsMono"])
                    color: Theme.onSurface
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    ToolTip.visible: raw.truncated && rawHover.hovered
                    ToolTip.text: row.rawValue

                    HoverHandler {
                        id: rawHover
                    }
                }

                Switch {
                    objectName: "ruleStatusSwitch"
                    checked: row.enabled
                    onToggled: switches.setEnabled(row.index, checked)
                }
            }
        }
    }
}
