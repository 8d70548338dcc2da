import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Scripts

// The stored overwrite scripts: one selected at most; Add or Edit opens the
// code editor, delete asks first. Back first clears the selection.
CommonScaffold {
    id: root

    objectName: "scriptsView"
    title: L10n.revision >= 0 ? L10n.tr("script") : ""
    scrollTarget: list
    actions: [
        IconButton {
            objectName: "scriptsDelete"
            visible: view.hasSelection
            iconName: "delete"
            text: "delete"
            onClicked: view.deleteSelected()
        },
        IconButton {
            objectName: view.hasSelection ? "scriptsEdit" : "scriptsAdd"
            iconName: view.hasSelection ? "edit" : "add"
            text: L10n.revision >= 0 ? L10n.tr(view.hasSelection ? "edit" : "add") : ""
            onClicked: view.openEditor()
        }
    ]

    ScriptsView {
        id: view
    }

    BackLayerScope {
        objectName: "scriptsSelectionLayer"
        active: view.hasSelection
        onBack: view.clearSelection()
    }

    NullStatus {
        objectName: "scriptsEmpty"
        anchors.fill: parent
        visible: view.scripts.length === 0
        label: L10n.revision >= 0 ? L10n.tr("nullTip", L10n.tr("script")) : ""
        illustration: Component {
            EmptyIllustration {
                kind: "script"
            }
        }
    }

    ListView {
        id: list

        objectName: "scriptsList"
        anchors.fill: parent
        visible: view.scripts.length > 0
        topMargin: 8
        bottomMargin: 16
        spacing: 8
        clip: true
        model: view.scripts

        ScrollBar.vertical: CommonScrollBar {}

        delegate: CommonCard {
            id: card

            required property var modelData
            required property int index

            objectName: "scriptCard_" + card.index
            x: 16
            width: list.width - 32
            implicitHeight: row.implicitHeight + 24
            pressable: true
            isSelected: card.modelData.selected
            onTapped: view.toggle(card.modelData.id)

            RowLayout {
                id: row

                x: 16
                y: 12
                width: card.width - 24
                spacing: 8

                Text {
                    Layout.fillWidth: true
                    text: card.modelData.label
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font: Theme.font("bodyLarge")
                    color: Theme.onSurface
                }

                CommonCheckBox {
                    objectName: "scriptCheck_" + card.index
                    value: card.modelData.selected
                    onValueToggled: view.toggle(card.modelData.id)
                }
            }
        }
    }
}
