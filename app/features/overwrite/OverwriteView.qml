import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// How one profile is overwritten before use: three type cards (stored at
// once on a press), the chosen type's description and its editor. The
// profile's parsed configuration stays loaded while the page shows; when
// the page goes, the current profile is applied again.
BaseScaffold {
    id: root

    property string profileId: ""
    readonly property alias view: view
    readonly property var types: [
        {type: "standard", icon: "star", key: "standard", desc: "standardModeDesc"},
        {type: "script", icon: "open_in_new", key: "script", desc: "scriptModeDesc"},
        {type: "custom", icon: "tune", key: "overwriteTypeCustom", desc: "overwriteTypeCustomDesc"}
    ]

    objectName: "overwriteView"
    title: L10n.revision >= 0 ? L10n.tr("override") : ""
    actions: [
        Button {
            objectName: "overwritePreview"
            highlighted: true
            text: L10n.revision >= 0 ? L10n.tr("preview") : ""
            onClicked: Hosts.navigator.push("views/profiles_preview", {profileId: view.profileId})
        }
    ]

    OverwriteViewModel {
        id: view

        profileId: root.profileId
    }

    Flickable {
        id: flick

        anchors.fill: parent
        contentHeight: body.implicitHeight + 24
        boundsBehavior: Flickable.DragOverBounds
        clip: true

        ColumnLayout {
            id: body

            width: flick.width
            spacing: 0

            Text {
                Layout.topMargin: 16
                Layout.leftMargin: 16
                text: L10n.revision >= 0 ? L10n.tr("overrideMode") : ""
                font: Theme.font("titleMedium")
                color: Theme.onSurface
            }

            ListView {
                id: cards

                objectName: "overwriteTypes"
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.preferredHeight: Theme.bodyLargeHeight + 64
                orientation: ListView.Horizontal
                spacing: 16
                leftMargin: 16
                rightMargin: 16
                clip: true
                model: root.types
                boundsBehavior: Flickable.StopAtBounds

                delegate: CommonCard {
                    id: card

                    required property var modelData

                    objectName: "overwriteType_" + card.modelData.type
                    width: Math.max(120, content.implicitWidth + 32)
                    height: ListView.view.height
                    pressable: true
                    isSelected: view.type === card.modelData.type
                    Accessible.name: L10n.revision >= 0 ? L10n.tr(card.modelData.key) : ""
                    onTapped: view.setType(card.modelData.type)

                    // Placed, not anchored: the card measures what it holds.
                    ColumnLayout {
                        id: content

                        x: 16
                        y: 12
                        spacing: 8

                        Icon {
                            Layout.alignment: Qt.AlignHCenter
                            name: card.modelData.icon
                            size: 24
                            color: card.look.foreground
                        }

                        Text {
                            Layout.alignment: Qt.AlignHCenter
                            text: L10n.revision >= 0 ? L10n.tr(card.modelData.key) : ""
                            font: Theme.font("bodyLarge")
                            color: card.look.foreground
                        }
                    }
                }
            }

            Text {
                objectName: "overwriteDescription"
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: {
                    const found = root.types.find(t => t.type === view.type);
                    return L10n.revision >= 0 && found ? L10n.tr(found.desc) : "";
                }
                font: Theme.font("bodySmall")
                color: Theme.opacity(Theme.onSurfaceVariant, 0.8)
                wrapMode: Text.Wrap
            }

            Loader {
                id: editor

                objectName: "overwriteEditor"
                Layout.fillWidth: true
                sourceComponent: view.type === "script" ? scriptEditor
                                                       : (view.type === "custom" ? customEditor : standardEditor)
            }
        }
    }

    Component {
        id: standardEditor

        StandardContent {
            profileId: view.profileId
        }
    }

    Component {
        id: scriptEditor

        ScriptContent {
            profileId: view.profileId
        }
    }

    Component {
        id: customEditor

        CustomContent {
            profileId: view.profileId
            fillHeight: flick.height - editor.y
        }
    }
}
