import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// A group's header in the list layout: icon, name, type and selection; when
// unfolded, locate and a delay test; last the fold button. Tapping anywhere
// folds or unfolds.
CommonCard {
    id: root

    property string groupName
    property string groupType
    property string groupIcon
    property string selectedName
    property bool unfolded: false
    // none, standard or icon.
    property string iconStyle: "standard"

    signal toggle
    signal locate
    signal test

    type: 1
    pressable: true
    radius: 18 * Theme.ap(1)
    Accessible.name: root.groupName
    onTapped: root.toggle()

    Item {
        width: root.availableWidth
        height: root.availableHeight

        RowLayout {
            id: row

            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            spacing: 0

            Rectangle {
                objectName: "headerIconBox"
                visible: root.iconStyle === "standard"
                Layout.preferredWidth: row.height
                Layout.preferredHeight: row.height
                Layout.rightMargin: 16
                radius: 12
                color: Theme.secondaryContainer
                clip: true

                CommonTargetIcon {
                    anchors.centerIn: parent
                    src: root.groupIcon
                    size: Math.max(8, row.height - 12 * Theme.ap(1))
                }
            }

            CommonTargetIcon {
                objectName: "headerIcon"
                visible: root.iconStyle === "icon"
                Layout.rightMargin: 16
                src: root.groupIcon
                size: Math.max(8, row.height - 8 * Theme.ap(1))
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                EmojiText {
                    objectName: "headerName"
                    Layout.fillWidth: true
                    clip: true
                    plainText: root.groupName
                    font: Theme.font("titleMedium")
                    color: Theme.onSurface
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                EmojiText {
                    objectName: "headerType"
                    Layout.fillWidth: true
                    clip: true
                    plainText: root.groupType + (root.selectedName.trim().length > 0 ? " · " + root.selectedName.trim() : "")
                    font: Theme.font("labelMedium")
                    color: Theme.opacity(Theme.onSurface, 0.6)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            IconButton {
                objectName: "headerLocate"
                visible: root.unfolded
                iconName: "adjust"
                text: "locate"
                onClicked: root.locate()
            }

            IconButton {
                objectName: "headerTest"
                visible: root.unfolded
                Layout.leftMargin: 2
                iconName: "network_check"
                text: "delayTest"
                onClicked: root.test()
            }

            Item {
                Layout.preferredWidth: 6
            }

            IconButton {
                objectName: "headerFold"
                tonal: true
                iconName: "expand_more"
                text: "fold"
                rotation: root.unfolded ? 180 : 0
                onClicked: root.toggle()

                Behavior on rotation {
                    NumberAnimation {
                        duration: 200
                    }
                }
            }
        }
    }
}
