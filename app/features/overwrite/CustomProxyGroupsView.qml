import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The custom proxy groups of one profile (the current one when none is
// given) in their stored order: icon, name, type and a warning when the
// profile does not know a member or provider. A drag handle (or Ctrl+Up and
// Ctrl+Down) reorders; a row opens the group editor, Add a new group.
BaseScaffold {
    id: root

    property string profileId: ""
    readonly property alias groups: groups
    // The open editor, held so that nothing collects it while it shows.
    property var editor: null

    // Opens the group of `row` (-1: a new group) in the nested editor.
    function openEditor(row, animated) {
        const session = groups.openEditor(row);
        if (!session)
            return null;
        root.editor = editorSheet.createObject(root, {session: session, animated: animated !== false});
        return root.editor;
    }

    objectName: "customProxyGroupsView"
    title: L10n.revision >= 0 ? L10n.tr("proxyGroup") : ""
    actions: [
        Button {
            objectName: "groupsAdd"
            text: L10n.revision >= 0 ? L10n.tr("add") : ""
            onClicked: root.openEditor(-1)
        }
    ]

    ProxyGroupListModel {
        id: groups

        profileId: root.profileId
    }

    Component {
        id: editorSheet

        NestedEditorSheet {
            firstPage: Component {
                AddOrEditProxyGroupView {}
            }
        }
    }

    NullStatus {
        anchors.fill: parent
        visible: groups.count === 0
        label: L10n.revision >= 0 ? L10n.tr("proxyGroupEmpty") : ""
        illustration: Component {
            EmptyIllustration {
                kind: "data"
            }
        }
    }

    ReorderableList {
        id: list

        objectName: "groupList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        visible: groups.count > 0
        topMargin: 12
        bottomMargin: 24
        focus: true
        handles: true
        model: groups
        onDropped: (from, to) => groups.commitMove(from, to)
        onActivated: index => root.openEditor(index)

        row: Component {
            DecorationListItem {
                id: groupRow

                property var entry: ({})
                property int rowIndex: -1
                property bool isCurrent: false
                readonly property Item dragHandle: handle

                objectName: "groupRow"
                ItemPositionProvider.position: groupRow.entry && groupRow.entry.position !== undefined ? groupRow.entry.position : -1
                implicitHeight: Theme.bodyLargeHeight + Theme.bodyMediumHeight + 16
                title: (groupRow.entry && groupRow.entry.name) || ""
                subtitle: (groupRow.entry && groupRow.entry.type) || ""
                invalid: !!(groupRow.entry && groupRow.entry.invalid)
                isSelected: groupRow.isCurrent
                titleLines: 1
                contentRightPadding: 0
                focusPolicy: Qt.NoFocus
                onPressedRow: root.openEditor(groupRow.rowIndex)
                leading: Component {
                    CommonTargetIcon {
                        src: (groupRow.entry && groupRow.entry.icon) || ""
                        size: 32
                        width: 32
                        height: 32
                    }
                }
                trailing: Component {
                    RowLayout {
                        spacing: 0

                        InfoMessageButton {
                            objectName: "groupInvalid"
                            visible: !!(groupRow.entry && groupRow.entry.invalid)
                            message: L10n.revision >= 0 ? L10n.tr("proxyGroupDetectedAbnormal") : ""
                        }

                        Item {
                            implicitWidth: handle.width
                            implicitHeight: handle.height
                        }
                    }
                }

                Icon {
                    id: handle

                    objectName: "dragHandle"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    height: 48
                    name: "drag_handle"
                    size: 24
                }
            }
        }
    }
}
