import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// A card-shaped row. Its corners follow its place in its group (the nearest
// ItemPositionProvider: 24 at the group's top and bottom, square without a
// position); a divider under it unless it is invalid, the last of its group
// or the dragged copy of a reorderable list (which also has no outline and
// takes no taps).
AbstractButton {
    id: root

    property string title
    property string subtitle
    property Component leading
    property Component trailing
    property bool isSelected: false
    property bool invalid: false
    // Lines of the title before it is cut (names of outside entries: 1).
    property int titleLines: 3
    property real horizontalTitleGap: 16
    property real minVerticalPadding: 6
    property real contentLeftPadding: 16
    property real contentRightPadding: 16
    readonly property int position: ItemPositionProvider.effectivePosition
    readonly property bool isProxy: ProxyDecoratorProvider.effectiveIsProxy
    readonly property bool showsDivider: RowRules.showsDivider(root.position, root.invalid, root.isProxy)

    // A tap reports `selectedToggled` instead of `pressedRow`.
    property bool selectsOnTap: false

    signal pressedRow
    signal selectedToggled

    text: root.title
    hoverEnabled: !root.isProxy
    focusPolicy: root.isProxy ? Qt.NoFocus : Qt.StrongFocus
    leftPadding: root.contentLeftPadding
    rightPadding: root.contentRightPadding
    topPadding: 0
    bottomPadding: 0
    implicitWidth: tile.implicitWidth + root.contentLeftPadding + root.contentRightPadding
    implicitHeight: Math.max(54, tile.implicitHeight + 2 * root.minVerticalPadding)
    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.selected: root.isSelected

    onClicked: {
        if (root.isProxy)
            return;
        if (root.selectsOnTap)
            root.selectedToggled();
        else
            root.pressedRow();
    }
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    CardLook {
        id: look

        type: 1
        selected: root.isSelected
        error: root.invalid
        active: !root.isProxy && (root.hovered || root.activeFocus || root.down)
    }

    background: Item {
        objectName: "decorationSurface"

        readonly property real topRadius: ItemPositionProvider.roundTop ? 24 : 0
        readonly property real bottomRadius: ItemPositionProvider.roundBottom ? 24 : 0

        RoundedSurface {
            objectName: "decorationShape"
            anchors.fill: parent
            color: look.background
            topRadius: parent.topRadius
            bottomRadius: parent.bottomRadius
        }

        Rectangle {
            anchors.fill: parent
            radius: Math.min(parent.topRadius, parent.bottomRadius)
            color: Theme.onSurface
            opacity: root.down && !root.isProxy ? 0.10 : (root.visualFocus ? 0.06 : 0)
        }

        Rectangle {
            objectName: "decorationDivider"
            visible: root.showsDivider
            x: 14
            width: parent.width - 28
            y: parent.height - 1
            height: 1
            color: Theme.outlineVariant
        }
    }

    contentItem: RowLayout {
        id: tile

        spacing: root.horizontalTitleGap

        Loader {
            visible: root.leading !== null
            active: visible
            sourceComponent: root.leading
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "decorationTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                font: Theme.font("bodyLarge")
                color: look.foreground
                wrapMode: Text.Wrap
                maximumLineCount: root.titleLines
                elide: Text.ElideRight
            }

            Text {
                Layout.fillWidth: true
                visible: root.subtitle.length > 0
                text: root.subtitle
                textFormat: Text.PlainText
                font: Theme.font("bodyMedium")
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }

        Loader {
            visible: root.trailing !== null
            active: visible
            sourceComponent: root.trailing
        }
    }
}
