import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The members (`kind` Proxies) or providers (Providers) of the group being
// edited: the include-all switch with its tip, the entries in order with a
// remove button each (the press marks the row, which slides away; the
// marked entries leave the group together shortly after), a drag handle and
// Ctrl+Up/Down to reorder, Delete to remove the current row, and Add.
FocusScope {
    id: root

    required property GroupEditorSession session
    property var sheet: null
    property int kind: GroupMembersModel.Proxies
    readonly property bool proxies: root.kind === GroupMembersModel.Proxies
    readonly property real heightShare: 0.85
    readonly property alias members: members

    objectName: root.proxies ? "editProxiesView" : "editProxyProvidersView"
    implicitHeight: 640

    GroupMembersModel {
        id: members

        session: root.session
        kind: root.kind
    }

    SheetPageBar {
        id: bar

        width: parent.width
        title: L10n.revision >= 0 ? L10n.tr("editProxy") : ""
        onLeading: root.session.back()
    }

    ColumnLayout {
        id: head

        anchors.top: bar.bottom
        x: 16
        width: parent.width - 32
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 8
            implicitHeight: toggle.implicitHeight
            radius: 14
            color: Theme.surfaceContainer

            RowLayout {
                id: toggle

                width: parent.width
                spacing: 4

                Text {
                    Layout.leftMargin: 16
                    Layout.maximumWidth: toggle.width - 120
                    text: L10n.revision >= 0 ? L10n.tr(root.proxies ? "includeAllProxies" : "includeAllProxyProviders")
                                             : ""
                    font: Theme.font("bodyLarge")
                    color: Theme.onSurface
                    elide: Text.ElideRight
                }

                IconButton {
                    objectName: "includeAllTip"
                    implicitWidth: Theme.ap(16) + 16
                    implicitHeight: Theme.ap(16) + 16
                    iconName: "info"
                    text: "info"
                    onClicked: members.showTip()

                    contentItem: Icon {
                        name: "info"
                        size: Theme.ap(16)
                        color: Theme.onSurfaceVariant
                    }
                }

                Item {
                    Layout.fillWidth: true
                }

                Switch {
                    objectName: "includeAllSwitch"
                    Layout.rightMargin: 8
                    checked: members.includeAll
                    onToggled: {
                        checked = Qt.binding(() => members.includeAll);
                        members.toggleIncludeAll();
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 8

            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 4
                text: L10n.revision >= 0 ? L10n.tr(root.proxies ? "proxies" : "proxyProviders") : ""
                font: Theme.font("titleMedium")
                color: Theme.onSurface
                elide: Text.ElideRight
            }

            Button {
                objectName: "membersAdd"
                text: L10n.revision >= 0 ? L10n.tr("add") : ""
                onClicked: root.sheet.push(Qt.resolvedUrl("AddProxiesView.qml"), {
                    kind: root.proxies ? GroupAddModel.Proxies : GroupAddModel.Providers,
                    sheet: root.sheet
                })
            }
        }
    }

    NullStatus {
        anchors.top: head.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: members.count === 0
        label: L10n.revision >= 0 ? L10n.tr(root.proxies ? "proxiesEmpty" : "proxyProvidersEmpty") : ""
        illustration: Component {
            EmptyIllustration {
                kind: "data"
            }
        }
    }

    ReorderableList {
        id: list

        objectName: "membersList"
        anchors.top: head.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        bottomMargin: 20
        visible: members.count > 0
        focus: true
        handles: true
        model: members
        onDropped: (from, to) => members.commitMove(from, to)
        Keys.onDeletePressed: members.remove(list.currentIndex)

        row: Component {
            ExternalDismissible {
                id: item

                property var entry: ({})
                property int rowIndex: -1
                property bool isCurrent: false
                readonly property Item dragHandle: pickerRow.dragHandle

                dismiss: !!(item.entry && item.entry.pending)
                effect: DismissEffect.Normal
                onDismissed: members.realRemove()

                PickerRow {
                    id: pickerRow

                    width: item.width
                    entry: item.entry
                    isCurrent: item.isCurrent
                    removing: true
                    onAct: members.remove(item.rowIndex)
                }
            }
        }
    }
}
