import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets

// The extended floating button: icon and label; while the scaffold reports
// it collapsed the label goes at once and the button narrows to its icon
// with a slight overshoot, and extending fades the label in from 40 %.
AbstractButton {
    id: root

    property string iconName: "add"
    property string label
    readonly property bool extended: FabExtendedProvider.effectiveExtended

    focusPolicy: Qt.StrongFocus
    activeFocusOnTab: true
    padding: 16
    implicitHeight: 56
    implicitWidth: row.implicitWidth + root.leftPadding + root.rightPadding
    Accessible.name: root.label

    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    background: Rectangle {
        radius: 16
        color: Theme.primaryContainer
        border.width: root.visualFocus ? 2 : 0
        border.color: Theme.primary

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Theme.onPrimaryContainer
            opacity: root.down ? 0.12 : (root.hovered ? 0.08 : 0)
        }
    }

    contentItem: Item {
        Row {
            id: row

            anchors.verticalCenter: parent.verticalCenter

            Icon {
                name: root.iconName
                color: Theme.onPrimaryContainer
                anchors.verticalCenter: parent.verticalCenter
            }

            Item {
                id: labelBox

                objectName: "fabLabelBox"
                clip: true
                height: labelText.implicitHeight
                width: root.extended ? labelText.implicitWidth + 8 : 0
                anchors.verticalCenter: parent.verticalCenter
                opacity: root.extended ? 1 : 0.4

                Behavior on width {
                    NumberAnimation {
                        duration: 200
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: Motion.bezier("easeOutBack")
                    }
                }
                Behavior on opacity {
                    NumberAnimation {
                        duration: 200
                    }
                }

                Text {
                    id: labelText

                    objectName: "fabLabel"
                    x: 8
                    visible: root.extended
                    text: root.label
                    font: Theme.font("labelLarge")
                    color: Theme.onPrimaryContainer
                }
            }
        }
    }
}
