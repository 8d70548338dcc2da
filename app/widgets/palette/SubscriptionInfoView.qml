import QtQuick
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// A profile's subscription usage: a thin bar filled to used / total and one
// line "used / total · expiry". Empty without a total.
Item {
    id: root

    // {upload, download, total, expire} (bytes, seconds since the epoch), or null.
    property var subscriptionInfo: null
    readonly property bool shown: !!root.subscriptionInfo && root.subscriptionInfo.total > 0
    readonly property var usage: root.shown ? ColorSchemes.subscriptionUsage(root.subscriptionInfo.upload || 0,
        root.subscriptionInfo.download || 0, root.subscriptionInfo.total,
        root.subscriptionInfo.expire || 0, L10n.revision >= 0 ? L10n.tr("infiniteTime") : "") : ({fill: 0, text: ""})
    readonly property alias text: label.text

    implicitWidth: root.shown ? label.implicitWidth : 0
    implicitHeight: root.shown ? 6 + 8 + label.implicitHeight + 4 : 0

    Rectangle {
        objectName: "usageBar"
        visible: root.shown
        width: root.width
        height: 6
        radius: 3
        color: Theme.opacity(Theme.primary, 0.15)

        Rectangle {
            objectName: "usageFill"
            width: parent.width * root.usage.fill
            height: parent.height
            radius: 3
            color: Theme.primary
        }
    }

    Text {
        id: label

        visible: root.shown
        y: 14
        width: root.width
        text: root.usage.text
        elide: Text.ElideRight
        font: Theme.font("labelMedium")
        color: Theme.opacity(Theme.onSurface, 0.8)
    }
}
