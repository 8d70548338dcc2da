import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The custom overwrite of one profile: the numbers of its custom groups and
// rules (-1 while a count loads) leading to their lists, and, when the
// profile's configuration has groups or rules the custom lists lack, the
// quick fill that copies them over after a confirmation. Part of the
// overwrite view's body; `fillHeight` is the height left below the chooser.
ColumnLayout {
    id: root

    required property string profileId
    property real fillHeight: 0
    readonly property alias model: custom

    objectName: "customContent"
    spacing: 0

    CustomOverwriteModel {
        id: custom

        profileId: root.profileId
    }

    InfoHeader {
        Layout.fillWidth: true
        label: L10n.revision >= 0 ? L10n.tr("custom") : ""
    }

    MoreActionButton {
        objectName: "customGroupsEntry"
        Layout.fillWidth: true
        label: L10n.revision >= 0 ? L10n.tr("proxyGroup") : ""
        trailing: Component {
            CountCard {
                objectName: "groupsCount"
                number: custom.groupsCount
            }
        }
        onTapped: Hosts.navigator.push("overwrite/custom_groups", {profileId: root.profileId})
    }

    MoreActionButton {
        objectName: "customRulesEntry"
        Layout.fillWidth: true
        label: L10n.revision >= 0 ? L10n.tr("rule") : ""
        trailing: Component {
            CountCard {
                objectName: "rulesCount"
                number: custom.rulesCount
            }
        }
        onTapped: Hosts.navigator.push("overwrite/custom_rules", {profileId: root.profileId})
    }

    Item {
        objectName: "quickFillBanner"
        visible: custom.showBanner
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(banner.implicitHeight + 48, root.fillHeight - 160)

        ColumnLayout {
            id: banner

            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            width: Math.min(implicitWidth, parent.width - 32)
            spacing: 12

            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: banner.width
                text: L10n.revision >= 0 ? L10n.tr("configDataDetected") : ""
                font: Theme.font("bodyMedium")
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }

            Button {
                objectName: "quickFill"
                Layout.alignment: Qt.AlignHCenter
                text: L10n.revision >= 0 ? L10n.tr("quickFill") : ""
                onClicked: custom.quickFill()
            }
        }
    }
}
