import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// One member of a proxy group: its name, its type or description, the
// group's selection as the card's frame, the user's fixed choice as a mark
// and the last delay. The card lays out only; the page's model decides.
CommonCard {
    id: root

    property string name
    property string proxyType
    property string desc
    // null: untested; 0: testing; negative: failed; else milliseconds.
    property var delay: null
    property bool selected: false
    property bool fixed: false
    // expand, shrink or min.
    property string cardType: "expand"

    signal chosen
    signal testRequested

    pressable: true
    isSelected: root.selected
    Accessible.name: root.name
    onTapped: root.chosen()

    Item {
        width: root.availableWidth
        height: root.availableHeight

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            // Emoji spans are rich text, which keeps no line limit: the box
            // cuts the name after its lines.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: (root.cardType === "min" ? 1 : 2) * Theme.bodyMediumHeight
                clip: true

                EmojiText {
                    id: nameText

                    objectName: "cardName"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    y: Math.max(0, (parent.height - nameText.implicitHeight) / 2)
                    plainText: root.name
                    font: Theme.font("bodyMedium")
                    color: Theme.onSurface
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: root.cardType === "min" ? 1 : 2
                    elide: Text.ElideRight
                }
            }

            Item {
                Layout.preferredHeight: 8
            }

            Text {
                objectName: "cardDesc"
                visible: root.cardType === "expand"
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.bodySmallHeight
                text: root.desc
                font: Theme.font("bodySmall")
                color: Theme.opacity(Theme.onSurface, 0.8)
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            Item {
                visible: root.cardType === "expand"
                Layout.preferredHeight: 6
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: root.cardType === "expand" ? Theme.labelSmallHeight : Theme.bodySmallHeight
                spacing: 4

                // Only the smaller sizes show the type; the text holds a
                // tooltip popup, so it is made only there.
                Loader {
                    active: root.cardType !== "expand"
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: TooltipText {
                        objectName: "cardType"
                        text: root.proxyType
                        font: Theme.font("bodySmall")
                        color: Theme.opacity(Theme.onSurface, 0.8)
                    }
                }

                DelayArea {
                    Layout.fillWidth: root.cardType === "expand"
                    Layout.alignment: root.cardType === "expand" ? Qt.AlignLeft | Qt.AlignVCenter : Qt.AlignRight | Qt.AlignVCenter
                    delay: root.delay
                    alignRight: root.cardType !== "expand"
                    onTestRequested: root.testRequested()
                }
            }
        }

        Loader {
            active: root.fixed
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 8
            anchors.rightMargin: 8
            sourceComponent: Rectangle {
                objectName: "fixedMark"
                width: 20
                height: 20
                radius: 10
                color: Theme.secondaryContainer

                Icon {
                    anchors.centerIn: parent
                    name: "check"
                    size: 12
                    color: Theme.onSecondaryContainer
                }
            }
        }
    }
}
