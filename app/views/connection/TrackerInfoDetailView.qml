import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// Every field of one connection as {label, value} rows, then the proxy
// chain; each value can be selected and copied.
ListView {
    id: root

    // [{label, value}, ..., {label, chains}]
    property var details: []

    objectName: "trackerDetails"
    clip: true
    topMargin: 12
    bottomMargin: 12
    model: root.details
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: CommonScrollBar {}

    delegate: RowLayout {
        id: row

        required property var modelData
        required property int index

        width: ListView.view.width
        spacing: 16

        Text {
            Layout.leftMargin: 16
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            text: row.modelData.label
            font: Theme.font("bodyLarge")
            color: Theme.onSurface
        }
        TextEdit {
            objectName: "detailValue" + row.index
            visible: row.modelData.chains === undefined
            Layout.fillWidth: true
            Layout.rightMargin: 16
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            text: row.modelData.value !== undefined ? row.modelData.value : ""
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            persistentSelection: true
            wrapMode: TextEdit.WrapAnywhere
            horizontalAlignment: TextEdit.AlignRight
            font: Theme.font("bodyMedium")
            color: Theme.onSurfaceVariant
            selectionColor: Theme.primaryContainer
            selectedTextColor: Theme.onPrimaryContainer
        }
        Flow {
            visible: row.modelData.chains !== undefined
            Layout.fillWidth: true
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            layoutDirection: Qt.RightToLeft
            spacing: 8

            Repeater {
                model: row.modelData.chains !== undefined ? row.modelData.chains.slice().reverse() : []
                CommonChip {
                    required property string modelData
                    label: modelData
                }
            }
        }
    }
}
