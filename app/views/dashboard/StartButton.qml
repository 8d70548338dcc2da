import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Dashboard

// The page's floating start button: switches the proxy; while it runs the
// label slides out of the icon with the run time (or "Suspended..."), and
// after a stop the last time stays until the button has collapsed.
RoundButton {
    id: root

    readonly property StartButtonModel model: StartButtonModel {}
    property real progress: root.model.running ? 1 : 0
    readonly property real labelWidth: root.model.suspended
        ? suspendedMetrics.advanceWidth + 24
        : timeMetrics.advanceWidth + 16 + (root.model.hundreds ? hundredsMetrics.advanceWidth : 0)

    objectName: "startButton"
    visible: root.model.available
    radius: 16
    implicitHeight: 56
    implicitWidth: Math.max(56, Math.min(220, 56 + root.labelWidth * root.progress - 8 * root.progress))
    padding: 0
    Material.background: Theme.primaryContainer
    onClicked: root.model.toggle()

    Behavior on progress {
        NumberAnimation {
            id: slide

            duration: 200
            easing.type: Easing.OutBack
            onRunningChanged: {
                if (!slide.running)
                    root.model.collapsed = root.progress === 0;
            }
        }
    }
    onProgressChanged: {
        if (root.progress > 0)
            root.model.collapsed = false;
    }

    TextMetrics {
        id: timeMetrics

        font: Theme.font("titleMedium", ["toSoftBold"])
        text: "99:99:99"
    }
    TextMetrics {
        id: hundredsMetrics

        font: Theme.font("titleMedium", ["toBold"])
        text: "9"
    }
    TextMetrics {
        id: suspendedMetrics

        font: Theme.font("titleMedium")
        text: L10n.revision >= 0 ? L10n.tr("suspended") : ""
    }

    contentItem: Item {
        clip: true

        Icon {
            objectName: "startIcon"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            name: root.model.running ? "crop_square" : "power_settings_new"
            color: Theme.onPrimaryContainer
        }
        Text {
            objectName: "runTimeLabel"
            x: 48
            anchors.verticalCenter: parent.verticalCenter
            opacity: root.progress
            textFormat: Text.StyledText
            text: root.model.suspended ? (L10n.revision >= 0 ? L10n.tr("suspended") : "")
                  : root.model.hundreds ? "<font color=\"" + Theme.primary + "\"><b>" + root.model.runTimeText.charAt(0)
                                          + "</b></font>" + root.model.runTimeText.substring(1)
                  : root.model.runTimeText
            font: Theme.font("titleMedium", ["toSoftBold"])
            color: Theme.onPrimaryContainer
        }
    }
}
