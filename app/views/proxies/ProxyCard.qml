import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets

// One member of a proxy group: its name, its type or description, the
// group's selection as the card's frame, the user's fixed choice as a mark
// and the last delay. The card lays out only; the page's model decides.
//
// Pages hold thousands of these, so the card is flat: every part sits at a
// position computed from the fixed line heights the page's cells are sized
// by (no layouts), the name is one plain text, and only the parts a size
// shows are made. It looks and behaves as a pressable CommonCard.
AbstractButton {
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

    readonly property bool expanded: root.cardType === "expand"
    readonly property real nameBoxHeight: (root.cardType === "min" ? 1 : 2) * Theme.bodyMediumHeight
    readonly property real bottomRowHeight: root.expanded ? Theme.labelSmallHeight : Theme.bodySmallHeight
    readonly property real textsHeight: root.nameBoxHeight + 8 + (root.expanded ? Theme.bodySmallHeight + 6 : 0)
                                          + root.bottomRowHeight
    // The content's top: centred in the card.
    readonly property real textsTop: Math.round((root.height - root.textsHeight) / 2)
    readonly property real bottomRowY: root.textsTop + root.textsHeight - root.bottomRowHeight

    signal chosen
    signal testRequested

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    activeFocusOnTab: true
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.name: root.name
    onClicked: root.chosen()
    Keys.onReturnPressed: root.chosen()
    Keys.onEnterPressed: root.chosen()

    CardLook {
        id: look

        type: 0
        selected: root.selected
        active: root.hovered || root.activeFocus || root.down
    }

    background: Rectangle {
        objectName: "cardSurface"
        radius: 14
        color: look.background
        border.color: look.borderColor
        border.width: look.borderWidth
        antialiasing: true

        Rectangle {
            anchors.fill: parent
            radius: 14
            color: Theme.onSurface
            opacity: 0.10
            visible: root.down
        }
    }

    contentItem: Item {
        // Wrapped between words, at most the lines its box holds, the rest
        // elided (a word longer than the line is elided, never broken); a
        // name of one line stands in the middle of the box.
        Text {
            id: nameText

            objectName: "cardName"
            x: 12
            y: root.textsTop + Math.max(0, (root.nameBoxHeight - nameText.implicitHeight) / 2)
            width: root.width - 24
            text: root.name
            textFormat: Text.PlainText
            font: Theme.font("bodyMedium")
            color: Theme.onSurface
            wrapMode: Text.WordWrap
            maximumLineCount: root.cardType === "min" ? 1 : 2
            elide: Text.ElideRight
        }

        Text {
            objectName: "cardDesc"
            visible: root.expanded
            x: 12
            y: root.textsTop + root.nameBoxHeight + 8
            width: root.width - 24
            height: Theme.bodySmallHeight
            text: root.expanded ? root.desc : ""
            textFormat: Text.PlainText
            font: Theme.font("bodySmall")
            color: Theme.opacity(Theme.onSurface, 0.8)
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        // Only the smaller sizes show the type; the text holds a tooltip
        // popup, so it is made only there.
        Loader {
            active: !root.expanded
            visible: active
            x: 12
            y: root.bottomRowY
            width: Math.max(0, root.width - 24 - delayArea.width - 4)
            height: root.bottomRowHeight
            sourceComponent: TooltipText {
                objectName: "cardType"
                text: root.proxyType
                font: Theme.font("bodySmall")
                color: Theme.opacity(Theme.onSurface, 0.8)
            }
        }

        DelayArea {
            id: delayArea

            x: root.expanded ? 12 : root.width - 12 - delayArea.width
            y: root.bottomRowY + (root.bottomRowHeight - delayArea.height) / 2
            width: root.expanded ? root.width - 24 : delayArea.implicitWidth
            height: delayArea.implicitHeight
            delay: root.delay
            alignRight: !root.expanded
            onTestRequested: root.testRequested()
        }

        Loader {
            active: root.fixed
            x: root.width - 28
            y: 8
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
