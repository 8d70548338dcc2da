import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// The pressable card: colours and border per type and state from CardLook;
// an optional header (`infoLabel`, `infoIcon`) above the content, and a
// mark (`selectView`) over the whole card while it is selected. Without
// `pressable` the card neither takes presses nor the focus, and its border
// stays at rest.
AbstractButton {
    id: root

    // CommonCardType: 0 plain (outlined), 1 filled.
    property int type: 0
    property bool pressable: false
    property bool isSelected: false
    property bool isError: false
    property string infoLabel
    property string infoIcon
    property Component selectView
    property real radius: 14
    // The right arrow moves the focus on from the card (unless an icon
    // button inside holds it).
    property bool traverseOnArrowRight: false
    default property alias cardContent: holder.data
    readonly property alias look: look

    signal tapped

    hoverEnabled: root.pressable
    focusPolicy: root.pressable ? Qt.StrongFocus : Qt.NoFocus
    activeFocusOnTab: root.pressable
    padding: 0
    implicitWidth: column.implicitWidth + root.leftPadding + root.rightPadding
    implicitHeight: column.implicitHeight + root.topPadding + root.bottomPadding
    Accessible.role: Accessible.Button
    Accessible.name: root.infoLabel

    onClicked: {
        if (root.pressable)
            root.tapped();
    }
    Keys.onReturnPressed: {
        if (root.pressable)
            root.tapped();
    }
    Keys.onEnterPressed: {
        if (root.pressable)
            root.tapped();
    }
    Keys.onRightPressed: event => {
        event.accepted = root.traverseOnArrowRight && FocusTraversal.inDirection(root.parent, Qt.Key_Right);
    }

    CardLook {
        id: look

        type: root.type
        selected: root.isSelected
        error: root.isError
        active: root.pressable && (root.hovered || root.activeFocus || root.down)
    }

    background: Rectangle {
        objectName: "cardSurface"
        radius: root.radius
        color: look.background
        border.color: look.borderColor
        border.width: look.borderWidth
        antialiasing: true

        Rectangle {
            anchors.fill: parent
            radius: root.radius
            color: Theme.onSurface
            opacity: root.pressable && root.down ? 0.10 : 0
        }
    }

    contentItem: Item {
        ColumnLayout {
            id: column

            anchors.fill: parent
            spacing: 0

            // Made only for a card that has a header: most cards have
            // none, and a header holds a tooltip popup of its own.
            Loader {
                active: root.infoLabel.length > 0
                visible: active
                Layout.fillWidth: true
                sourceComponent: InfoHeader {
                    objectName: "cardHeader"
                    label: root.infoLabel
                    iconName: root.infoIcon
                    bottomPadding: 0
                }
            }

            Item {
                id: holder

                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitWidth: holder.childrenRect.width
                implicitHeight: holder.childrenRect.height
            }
        }

        Loader {
            objectName: "cardSelectView"
            anchors.fill: parent
            active: root.isSelected && root.selectView !== null
            sourceComponent: root.selectView
        }
    }
}
