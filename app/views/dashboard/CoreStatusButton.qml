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
    // Icon only, the insets make the pill a circle.
    leftInset: root.iconOnly ? topInset : 0
    rightInset: root.iconOnly ? bottomInset : 0
    Material.foreground: root.status === "disconnected" ? Theme.onError : Theme.onSurface
    onClicked: root.model.press()

    // A filled pill (a circle when it shows only the icon), with the press
    // and hover layer and the keyboard's ring.
    background: Rectangle {
        objectName: "coreStatusBackground"
        implicitWidth: 64
        implicitHeight: 36
        radius: height / 2
        color: root.status === "connected" ? Theme.harmonized("#4CAF50", Theme.primary)
               : root.status === "disconnected" ? Theme.error : Theme.surfaceContainerHigh
        border.width: root.visualFocus ? 2 : 0
        border.color: Theme.primary

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: root.status === "disconnected" ? Theme.onError : Theme.onSurface
            opacity: root.down ? 0.12 : (root.hovered ? 0.08 : 0)
        }
    }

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
