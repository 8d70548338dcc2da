import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// One level of a popup menu: its entries with hairlines between them, and
// the sub-menu of an entry sliding in over it (with a back button and the
// entry's label as its title). Left leaves an open sub-menu.
AnimatedCrossSlide {
    id: root

    property var items: []
    property real minWidth: 200
    property real entryPadding: 16
    property real fontSize: 15
    property var subItems: []
    property string subTitle

    signal chosen(var entry)

    function focusFirst() {
        const first = root.entriesColumn ? root.entriesColumn.firstEntry() : null;
        if (first)
            first.focusEntry();
    }

    function closeSub() {
        root.showSecond = false;
        Qt.callLater(root.focusFirst);
    }

    property Item entriesColumn: null

    firstChild: Component {
        ColumnLayout {
            id: column

            function firstEntry() {
                for (let i = 0; i < column.children.length; ++i) {
                    const c = column.children[i];
                    if (c.entry !== undefined && c.entryEnabled)
                        return c;
                }
                return null;
            }

            spacing: 0
            Component.onCompleted: root.entriesColumn = column

            Repeater {
                model: root.items

                ColumnLayout {
                    id: cell

                    required property var modelData
                    required property int index
                    readonly property var entry: cell.modelData
                    readonly property bool entryEnabled: entryButton.enabled

                    function focusEntry() {
                        entryButton.forceActiveFocus();
                    }

                    Layout.fillWidth: true
                    spacing: 0

                    PopupMenuEntry {
                        id: entryButton

                        objectName: "menuEntry" + cell.index
                        Layout.fillWidth: true
                        entry: cell.modelData
                        minWidth: root.minWidth
                        entryPadding: root.entryPadding
                        fontSize: root.fontSize
                        Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus()
                        Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus()
                        onOpenSub: {
                            root.subItems = PopupMenuRules.subItems(cell.modelData);
                            root.subTitle = cell.modelData.label;
                            root.showSecond = true;
                            Qt.callLater(() => {
                                if (root.shownItem)
                                    root.shownItem.focusFirst();
                            });
                        }
                        onChosen: root.chosen(cell.modelData)
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        visible: cell.index < root.items.length - 1
                        implicitHeight: 1
                        color: Theme.outlineVariant
                    }
                }
            }
        }
    }

    secondChild: Component {
        ColumnLayout {
            id: sub

            spacing: 0

            function focusFirst() {
                if (nested.item)
                    nested.item.focusFirst();
            }

            Keys.onLeftPressed: root.closeSub()

            RowLayout {
                Layout.leftMargin: 8
                Layout.topMargin: 6
                Layout.bottomMargin: 2
                spacing: 4

                IconButton {
                    objectName: "menuBack"
                    implicitWidth: 34
                    implicitHeight: 34
                    iconName: "arrow_back"
                    iconColor: Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g, Theme.onSurfaceVariant.b, 0.8)
                    onClicked: root.closeSub()
                }

                Text {
                    visible: root.subTitle.length > 0
                    text: root.subTitle
                    font: Theme.font("bodySmall")
                    color: Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g, Theme.onSurfaceVariant.b, 0.8)
                }
            }

            Loader {
                id: nested

                Layout.fillWidth: true
                source: root.showSecond ? Qt.resolvedUrl("PopupMenuItems.qml") : ""
                onLoaded: {
                    nested.item.items = Qt.binding(() => root.subItems);
                    nested.item.minWidth = root.minWidth;
                    nested.item.entryPadding = root.entryPadding;
                    nested.item.fontSize = root.fontSize;
                    nested.item.chosen.connect(entry => root.chosen(entry));
                }
            }
        }
    }
}
