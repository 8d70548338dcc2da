import QtQuick
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// A section's title (and optional second line) with its actions at the end.
Item {
    id: root

    property string title
    property string subTitle
    property list<Item> actions
    // The shared section-header padding, scaled with the text.
    property real leftInset: Theme.mAp(16)
    property real topInset: Theme.mAp(24)
    property real rightInset: Theme.mAp(8)
    property real bottomInset: Theme.mAp(8)

    implicitWidth: row.implicitWidth + root.leftInset + root.rightInset
    implicitHeight: row.implicitHeight + root.topInset + root.bottomInset
    Accessible.role: Accessible.Heading
    Accessible.name: root.title

    RowLayout {
        id: row

        x: root.leftInset
        y: root.topInset
        width: root.width - root.leftInset - root.rightInset
        spacing: 36

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "listHeaderTitle"
                Layout.fillWidth: true
                text: root.title
                font: Theme.font("labelLarge", ["toSoftBold"])
                color: Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g, Theme.onSurfaceVariant.b, 0.8)
                elide: Text.ElideRight
            }

            Text {
                Layout.fillWidth: true
                visible: root.subTitle.length > 0
                text: root.subTitle
                font: Theme.font("bodySmall")
                color: Theme.outline
                wrapMode: Text.Wrap
            }
        }

        Row {
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            Layout.rightMargin: root.actions.length > 0 ? 8 : 0
            spacing: 4
            children: root.actions
        }
    }
}
