import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// A card's delay: a test button before the first test, a spinner while it
// runs, then the milliseconds (green under 600, orange from 600) or
// "Timeout" in red. Tapping the button or the text tests again.
Item {
    id: root

    property var delay: null
    property bool alignRight: false
    readonly property bool untested: root.delay === null || root.delay === undefined
    readonly property bool testing: !root.untested && root.delay === 0

    signal testRequested

    implicitHeight: Theme.labelSmallHeight
    implicitWidth: root.untested || root.testing ? Theme.labelSmallHeight : label.implicitWidth

    IconButton {
        objectName: "delayButton"
        visible: root.untested
        anchors.verticalCenter: parent.verticalCenter
        x: root.alignRight ? parent.width - width : 0
        width: Theme.labelSmallHeight
        height: Theme.labelSmallHeight
        padding: 0
        iconName: "bolt"
        text: "delayTest"
        onClicked: root.testRequested()
    }

    CommonCircleLoading {
        objectName: "delaySpinner"
        visible: root.testing
        anchors.verticalCenter: parent.verticalCenter
        x: root.alignRight ? parent.width - width : 0
        width: Theme.labelSmallHeight
        height: Theme.labelSmallHeight
    }

    Text {
        id: label

        objectName: "delayText"
        visible: !root.untested && !root.testing
        anchors.fill: parent
        horizontalAlignment: root.alignRight ? Text.AlignRight : Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font: Theme.font("labelSmall")
        text: root.untested || root.testing ? "" : (root.delay < 0 ? "Timeout" : root.delay + " ms")
        color: root.untested || root.testing ? Theme.onSurface
                                              : (root.delay < 0 ? "#F44336" : (root.delay < 600 ? "#4CAF50" : "#C57F0A"))

        TapHandler {
            onTapped: root.testRequested()
        }
    }
}
