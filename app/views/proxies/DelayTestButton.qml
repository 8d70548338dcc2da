import QtQuick
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The tab layout's floating delay-test button: it shrinks and fades out
// while the current group is tested and comes back when the test ends.
// Presses while it runs are ignored (the model refuses a second test).
CommonFloatingActionButton {
    id: root

    // Starts the test; false when one already runs.
    property var run: null
    property bool running: false

    iconName: "network_check"
    label: L10n.revision >= 0 ? L10n.tr("delayTest") : ""
    scale: root.running ? 0 : 1
    opacity: root.running ? 0 : 1
    onClicked: {
        if (!root.running && typeof root.run === "function")
            root.run();
    }

    Behavior on scale {
        NumberAnimation {
            duration: 400
            easing.type: Easing.InOutBack
        }
    }
    Behavior on opacity {
        NumberAnimation {
            duration: 400
            easing.type: Easing.InOutBack
        }
    }
}
