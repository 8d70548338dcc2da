import QtQuick
import Brisel.Theme
import Brisel.Widgets

// A card's delay: a test button before the first test, a spinner while it
// runs, then the milliseconds (green under 600, orange from 600) or
// "Timeout" in red. Tapping the button or the text tests again. Only the
// form shown exists.
Item {
    id: root

    property var delay: null
    property bool alignRight: false
    readonly property bool untested: root.delay === null || root.delay === undefined
    readonly property bool testing: !root.untested && root.delay === 0

    signal testRequested

    implicitHeight: Theme.labelSmallHeight
    implicitWidth: root.untested || root.testing ? Theme.labelSmallHeight : (shown.item ? (shown.item as Item).implicitWidth : 0)

    Loader {
        id: shown

        anchors.fill: parent
        sourceComponent: root.untested ? button : (root.testing ? spinner : label)
    }

    Component {
        id: button

        // A bare bolt rather than an icon button: a page holds thousands
        // of these, and the button's ripple and states are not worth their
        // cost here. It still takes a tab stop and Enter or Space.
        Item {
            Item {
                id: bolt

                objectName: "delayButton"
                anchors.verticalCenter: parent.verticalCenter
                x: root.alignRight ? parent.width - width : 0
                width: Theme.labelSmallHeight
                height: Theme.labelSmallHeight
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: "delayTest"
                Accessible.onPressAction: root.testRequested()
                Keys.onReturnPressed: root.testRequested()
                Keys.onEnterPressed: root.testRequested()
                Keys.onSpacePressed: root.testRequested()

                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: Theme.opacity(Theme.onSurface, boltTap.pressed ? 0.12 : 0.08)
                    border.width: bolt.activeFocus ? 2 : 0
                    border.color: Theme.primary
                    visible: boltTap.pressed || bolt.activeFocus
                }

                Icon {
                    anchors.centerIn: parent
                    width: parent.width
                    height: parent.height
                    name: "bolt"
                    size: 24
                    color: Theme.onSurfaceVariant
                }

                TapHandler {
                    id: boltTap

                    onTapped: root.testRequested()
                }
            }
        }
    }

    Component {
        id: spinner

        Item {
            CommonCircleLoading {
                objectName: "delaySpinner"
                anchors.verticalCenter: parent.verticalCenter
                x: root.alignRight ? parent.width - width : 0
                width: Theme.labelSmallHeight
                height: Theme.labelSmallHeight
            }
        }
    }

    // The text sits in a box that takes its natural width: a Text the
    // loader sized first (to the zero width of an area not yet laid out)
    // would elide to nothing and never report a wider implicit width.
    Component {
        id: label

        Item {
            implicitWidth: delayLabel.implicitWidth

            Text {
                id: delayLabel

                objectName: "delayText"
                anchors.fill: parent
                horizontalAlignment: root.alignRight ? Text.AlignRight : Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                font: Theme.font("labelSmall")
                text: root.delay < 0 ? "Timeout" : root.delay + " ms"
                color: root.delay < 0 ? "#F44336" : (root.delay < 600 ? "#4CAF50" : "#C57F0A")

                TapHandler {
                    onTapped: root.testRequested()
                }
            }
        }
    }
}
