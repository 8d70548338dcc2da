import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.Theme
import Brisel.Widgets

// One row of the group pickers: a leading remove (member pages) or a
// trailing add button (add pages), the name on one line with its type
// below, and on member pages the warning of an unknown entry and a drag
// handle.
DecorationListItem {
    id: root

    property var entry: ({})
    property bool removing: false
    property bool isCurrent: false
    readonly property Item dragHandle: handle

    // A field of the entry; `fallback` while the row goes.
    function field(key, fallback) {
        const e = root.entry;
        return e && e[key] !== undefined && e[key] !== null ? e[key] : fallback;
    }

    signal act

    ItemPositionProvider.position: root.field("position", -1)
    title: root.field("name", "")
    subtitle: root.field("subtitle", "")
    invalid: !!root.field("invalid", false)
    isSelected: root.isCurrent
    titleLines: 1
    contentRightPadding: root.removing ? 0 : 16
    focusPolicy: Qt.NoFocus

    leading: root.removing ? removeButton : null
    trailing: Component {
        RowLayout {
            spacing: 0

            InfoMessageButton {
                objectName: "pickerInvalid"
                visible: root.removing && !!root.field("invalid", false)
                message: root.field("invalidMessage", "")
            }

            IconButton {
                objectName: "pickerAdd"
                visible: !root.removing
                tonal: true
                implicitWidth: Theme.ap(18) + 16
                implicitHeight: Theme.ap(18) + 16
                iconName: "add"
                text: "add"
                onClicked: root.act()

                contentItem: Icon {
                    name: "add"
                    size: Theme.ap(18)
                    color: Theme.onSecondaryContainer
                }
            }

            Item {
                visible: root.removing
                implicitWidth: handle.width
                implicitHeight: handle.height
            }
        }
    }

    Icon {
        id: handle

        objectName: "dragHandle"
        visible: root.removing
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        name: "drag_handle"
        size: 24
    }

    Component {
        id: removeButton

        IconButton {
            objectName: "pickerRemove"
            tonal: true
            implicitWidth: Theme.ap(18) + 16
            implicitHeight: Theme.ap(18) + 16
            iconName: "remove"
            text: "remove"
            onClicked: root.act()

            contentItem: Icon {
                name: "remove"
                size: Theme.ap(18)
                color: Theme.onSecondaryContainer
            }
        }
    }
}
