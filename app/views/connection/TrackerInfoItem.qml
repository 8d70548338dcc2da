import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// One connection or request: where it goes, from which process, how long
// ago and how much it moved, and its proxy chain as chips that the view
// turns into filter keywords. A tap opens the details.
ItemDelegate {
    id: root

    property string desc
    property string source
    property var chains: []
    property Component trailing

    signal keyword(string text)
    signal opened

    readonly property real subTitleHeight: Theme.bodySmallHeight + 20

    padding: 0
    horizontalPadding: 16
    verticalPadding: 4
    background: Rectangle {
        color: root.ListView.isCurrentItem && root.ListView.view && root.ListView.view.activeFocus
               ? Theme.surfaceContainerHighest : root.hovered ? Theme.surfaceContainerHigh : "transparent"
    }
    onClicked: root.opened()

    contentItem: ColumnLayout {
        spacing: 0

        Text {
            objectName: "trackerDesc"
            Layout.fillWidth: true
            text: root.desc
            textFormat: Text.PlainText
            font: Theme.font("bodyLarge")
            color: Theme.onSurface
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            objectName: "trackerSource"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: root.source
            textFormat: Text.PlainText
            font: Theme.font("bodyMedium")
            color: Theme.onSurfaceVariant
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.preferredHeight: root.subTitleHeight
            spacing: 8

            ListView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                orientation: ListView.Horizontal
                spacing: 6
                clip: true
                interactive: contentWidth > width
                model: root.chains
                delegate: CommonChip {
                    required property string modelData
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    label: modelData
                    labelFont: Theme.font("bodySmall")
                    onActivated: root.keyword(modelData)
                }
            }
            Loader {
                active: root.trailing !== null
                sourceComponent: root.trailing
            }
        }
    }
}
