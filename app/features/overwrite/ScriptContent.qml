import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Features.Overwrite

// The script overwrite of a profile: a radio card per stored script (pressing
// the chosen one clears the choice) and the way to the scripts view.
ColumnLayout {
    id: root

    property string profileId: ""

    objectName: "scriptContent"
    spacing: 0

    ScriptOverwrite {
        id: overwrite

        profileId: root.profileId
    }

    Item {
        Layout.preferredHeight: 24
    }

    Text {
        objectName: "overrideScriptHeader"
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.fillWidth: true
        text: L10n.revision >= 0 ? L10n.tr("overrideScript") : ""
        font: Theme.font("titleMedium")
        color: Theme.onSurface
    }

    Item {
        Layout.preferredHeight: 8
    }

    Repeater {
        model: overwrite.scripts

        CommonCard {
            id: card

            required property var modelData
            required property int index

            objectName: "scriptRadio_" + card.index
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            implicitHeight: radioRow.implicitHeight + 16
            type: 1
            pressable: true
            onTapped: overwrite.choose(card.modelData.id)

            RowLayout {
                id: radioRow

                x: 8
                y: 8
                width: card.width - 24
                spacing: 8

                RadioButton {
                    objectName: "scriptRadioButton_" + card.index
                    checked: card.modelData.checked
                    onClicked: overwrite.choose(card.modelData.id)
                }

                Text {
                    Layout.fillWidth: true
                    text: card.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Theme.font("bodyLarge")
                    color: Theme.onSurface
                }
            }
        }
    }

    CommonCard {
        id: linkCard

        objectName: "goToConfigureScript"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 8
        implicitHeight: 56
        pressable: true
        onTapped: Hosts.navigator.push("views/scripts", {})

        RowLayout {
            id: linkRow

            x: 16
            y: (56 - linkRow.implicitHeight) / 2
            width: linkCard.width - 32

            Text {
                Layout.fillWidth: true
                text: L10n.revision >= 0 ? L10n.tr("goToConfigureScript") : ""
                font: Theme.font("bodyLarge")
                color: Theme.onSurface
            }

            Icon {
                name: "arrow_forward"
                size: 18
            }
        }
    }
}
