import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// The frame of sheet content, laid out for where it is shown: a page (the
// scaffold's own bar), a side sheet (a centred title bar with a close or
// back button) or a bottom sheet (drag handle, 48-high bar with tonal
// buttons, rounded top corners; optionally a header floating over the body
// that turns translucent once the body has scrolled more than 6).
FocusScope {
    id: root

    property string title
    property bool floatingHeader: false
    // Icon buttons at the end of the bar: [{icon: "name", onPressed: fn}].
    property var actions: []
    // Runs instead of popping the route when the back button is pressed.
    property var onBack: null
    // The body's list, for the floating header.
    property Flickable scrollTarget
    default property alias body: bodyHolder.data
    readonly property int sheetType: SheetProvider.effectiveType
    readonly property bool inSheet: root.sheetType !== SheetType.Page
    readonly property bool isBottomSheet: root.sheetType === SheetType.BottomSheet
    readonly property RouteHandle route: RouteScope.effectiveRoute
    readonly property bool showsClose: root.inSheet
                                       && (!SheetProvider.hasCallback || (root.route !== null && !root.route.impliesBack))
    readonly property bool closeAtEnd: root.showsClose && root.actions.length === 0
    readonly property color backgroundColor: root.isBottomSheet ? Theme.surfaceContainerLow : Theme.surface
    readonly property bool scrolled: root.scrollTarget !== null && root.scrollTarget.contentY > 6

    implicitHeight: root.isBottomSheet ? (root.floatingHeader ? header.implicitHeight : header.implicitHeight)
                                         + bodyHolder.implicitHeight : 0

    function closeOrBack() {
        if (root.showsClose)
            SheetProvider.nestedPop();
        else if (typeof root.onBack === "function")
            root.onBack();
        else if (root.route)
            root.route.pop();
    }

    Rectangle {
        anchors.fill: parent
        color: root.backgroundColor
        visible: !root.isBottomSheet
    }

    // The title bar of sheets.
    Component {
        id: sheetBar

        Item {
            implicitHeight: root.isBottomSheet ? 48 : 56

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4

                IconButton {
                    objectName: "sheetLeading"
                    visible: root.inSheet ? !root.closeAtEnd : (root.route !== null && root.route.impliesBack)
                    tonal: root.isBottomSheet
                    iconName: root.showsClose ? "close" : "arrow_back"
                    text: root.showsClose ? "close" : "back"
                    onClicked: root.inSheet ? root.closeOrBack() : root.route.back()
                }

                Item {
                    Layout.fillWidth: true
                }

                Repeater {
                    model: root.actions

                    IconButton {
                        required property var modelData

                        tonal: root.isBottomSheet
                        iconName: modelData.icon
                        text: modelData.icon
                        onClicked: modelData.onPressed()
                    }
                }

                IconButton {
                    objectName: "sheetClose"
                    visible: root.closeAtEnd
                    tonal: root.isBottomSheet
                    iconName: "close"
                    text: "close"
                    onClicked: root.closeOrBack()
                }
            }

            Text {
                objectName: "sheetTitle"
                anchors.centerIn: parent
                width: parent.width - 112
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: root.title
                font.pixelSize: Theme.font("titleLarge", [], root.isBottomSheet ? -4 : 0).pixelSize
                font.weight: Theme.font("titleLarge").weight
                color: Theme.onSurface
            }
        }
    }

    // The floating header's own background: translucent once the body has
    // scrolled past 6.
    Rectangle {
        objectName: "floatingHeaderBackground"
        visible: root.isBottomSheet && root.floatingHeader
        z: 1
        width: header.width
        height: header.height
        radius: 28
        color: root.scrolled ? Theme.opacity(root.backgroundColor, 0.6) : root.backgroundColor
    }

    Column {
        id: header

        objectName: "sheetHeader"
        width: root.width
        z: 1
        topPadding: root.isBottomSheet ? 6 : 0
        bottomPadding: root.isBottomSheet ? 6 : 0

        Rectangle {
            objectName: "dragHandle"
            visible: root.isBottomSheet
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 4
            radius: 2
            color: Theme.onSurfaceVariant
        }

        Loader {
            width: parent.width
            sourceComponent: sheetBar
        }
    }

    Item {
        id: bodyHolder

        objectName: "sheetBody"
        x: 0
        y: root.isBottomSheet && root.floatingHeader ? 0 : header.height
        width: root.width
        height: root.height - bodyHolder.y
        // Measured by what the body asks for, not by the room it was given:
        // a body that fills the holder would otherwise report the height of
        // the sheet it is sized by, and a bottom sheet that starts empty
        // would stay at its bar's height. While a part of the body asks for
        // nothing, the parts' extent counts instead.
        implicitHeight: {
            let tallest = 0;
            let unsized = false;
            for (let i = 0; i < bodyHolder.children.length; ++i) {
                const child = bodyHolder.children[i];
                if (child.implicitHeight > 0)
                    tallest = Math.max(tallest, child.y + child.implicitHeight);
                else
                    unsized = true;
            }
            return unsized ? Math.max(tallest, bodyHolder.childrenRect.height) : tallest;
        }
    }
}
