import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The standard overwrite of one profile: its added rules (put in front of
// the profile's own rules when it is applied) and the way to the page that
// switches single global added rules off for this profile. Part of the
// overwrite view's body; back empties a selection first.
ColumnLayout {
    id: root

    required property string profileId
    readonly property alias rules: rules

    function openDialog(row) {
        Hosts.dialogs.dialog("qrc:/qt/qml/Brisel/Features/Overwrite/AddOrEditRuleDialog.qml", {
            list: rules,
            row: row
        });
    }

    objectName: "standardContent"
    spacing: 0

    RuleListModel {
        id: rules

        kind: RuleListModel.ProfileAdded
        profileId: root.profileId
    }

    BackLayerScope {
        objectName: "selectionLayer"
        active: rules.selecting
        onBack: rules.clearSelection()
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 24
        Layout.leftMargin: 16

        Text {
            Layout.fillWidth: true
            text: L10n.revision >= 0 ? L10n.tr("addedRules") : ""
            font: Theme.font("titleMedium")
            color: Theme.onSurface
            elide: Text.ElideRight
        }

        RuleListActions {
            rules: rules
            onAdd: root.openDialog(-1)
        }
    }

    RuleListView {
        id: list

        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.preferredHeight: list.contentHeight
        interactive: false
        rules: rules
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        onEdit: row => root.openDialog(row)
    }

    ListItem {
        objectName: "controlGlobalAddedRules"
        Layout.fillWidth: true
        Layout.topMargin: 16
        title: L10n.revision >= 0 ? L10n.tr("controlGlobalAddedRules") : ""
        trailing: Component {
            Icon {
                name: "arrow_forward"
                size: 20
                color: Theme.onSurfaceVariant
            }
        }
        tapAction: () => Hosts.navigator.push("overwrite/global_rules", {profileId: root.profileId})
    }
}
