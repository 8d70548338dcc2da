import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Dashboard

// Whether the client is connected to the core; a press asks to restart it.
// Once the core starts connecting, that look stays at least 600 ms.
Button {
    id: root

    readonly property CoreStatusModel model: CoreStatusModel {}
    readonly property string status: root.model.status

    objectName: "coreStatusButton"
    ToolTip.visible: hovered
    ToolTip.text: L10n.revision >= 0 ? L10n.tr("coreStatus") : ""
    flat: false
    highlighted: root.status === "disconnected"
    Material.background: root.status === "connected" ? Theme.role("primaryContainer")
                         : root.status === "disconnected" ? Theme.error : Theme.surfaceContainerHigh
    Material.foreground: root.status === "disconnected" ? Theme.onError : Theme.onSurface
    onClicked: root.model.press()

    contentItem: RowLayout {
        spacing: 6

        Icon {
            visible: root.status !== "connecting"
            name: root.status === "connected" ? "check" : "replay"
            size: 18
            color: root.status === "disconnected" ? Theme.onError : Theme.onPrimaryContainer
        }
        CommonCircleLoading {
            visible: root.status === "connecting"
            Layout.preferredWidth: Theme.bodyMediumHeight
            Layout.preferredHeight: Theme.bodyMediumHeight
        }
        Text {
            objectName: "coreStatusLabel"
            visible: root.status !== "connected"
            text: L10n.revision >= 0 ? L10n.tr(root.status) : ""
            font: Theme.font("labelLarge")
            color: root.status === "disconnected" ? Theme.onError : Theme.onSurface
        }
    }
}
