import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Dashboard

// Whether the client is connected to the core; a press asks to restart it.
// Once the core starts connecting, that look stays at least 600 ms.
// Connected, it is a small filled icon button in green turned towards the
// scheme's primary; otherwise a compact button with a label.
Button {
    id: root

    readonly property CoreStatusModel model: CoreStatusModel {}
    readonly property string status: root.model.status
    readonly property bool iconOnly: root.status === "connected"

    objectName: "coreStatusButton"
    ToolTip.visible: hovered
    ToolTip.text: L10n.revision >= 0 ? L10n.tr("coreStatus") : ""
    flat: false
    highlighted: root.status === "disconnected"
    implicitWidth: root.iconOnly ? implicitHeight : Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                                             implicitContentWidth + leftPadding + rightPadding)
    leftPadding: root.iconOnly ? 0 : 16
    rightPadding: root.iconOnly ? 0 : 16
    Material.background: root.status === "connected" ? Theme.harmonized("#4CAF50", Theme.primary)
                         : root.status === "disconnected" ? Theme.error : Theme.surfaceContainerHigh
    Material.foreground: root.status === "disconnected" ? Theme.onError : Theme.onSurface
    onClicked: root.model.press()

    contentItem: RowLayout {
        spacing: 6

        Icon {
            visible: root.status !== "connecting"
            Layout.alignment: Qt.AlignCenter
            name: root.status === "connected" ? "check" : "replay"
            size: 18
            color: root.status === "connected" ? "white" : Theme.onError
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
