import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Config

// The excluded Wi-Fi names: add, edit, select, delete (after asking) and
// reorder (long press, or Ctrl+Up/Down). The selection belongs to this
// opening of the page.
CommonScaffold {
    id: page

    function addOrEdit(name) {
        const editing = name !== undefined;
        Hosts.dialogs.dialog("qrc:/qt/qml/Brisel/Widgets/InputDialog.qml", {
            title: L10n.tr(editing ? "editSsid" : "addSsid"),
            value: editing ? name : "",
            maxLength: 32,
            validator: t => ssids.check(t, name)
        }).then(result => ssids.apply(name, result));
    }

    function askDelete() {
        const message = ssids.selectedCount === 1 ? L10n.tr("deleteTip", "SSID") : L10n.tr("deleteMultipTip", "SSID");
        Hosts.dialogs.messageBox(message).then(answer => {
            if (answer === true)
                ssids.removeSelected();
        });
    }

    function activate(index) {
        if (index < 0 || index >= ssids.count)
            return;
        const name = ssids.names[index];
        if (ssids.selectedCount > 0)
            ssids.toggleSelected(name);
        else
            page.addOrEdit(name);
    }

    objectName: "onDemandView"
    title: L10n.revision >= 0 ? L10n.tr("onDemand") : ""
    scrollTarget: list

    SsidListModel {
        id: ssids
    }

    // Back first empties the selection.
    CommonPopScope {
        onPop: function () {
            if (ssids.selectedCount === 0)
                return true;
            ssids.clearSelection();
            return false;
        }
    }

    ListHeader {
        id: header

        objectName: "ssidsHeader"
        width: parent.width
        title: L10n.revision >= 0 ? L10n.tr("excludeSsids") : ""
        subTitle: L10n.revision >= 0 ? L10n.tr("excludeSsidsDesc") : ""
        topInset: Theme.ap(8)
        actions: [
            IconButton {
                objectName: "ssidsDelete"
                visible: ssids.selectedCount > 0
                iconName: "delete"
                text: L10n.revision >= 0 ? L10n.tr("delete") : ""
                onClicked: page.askDelete()
            },
            Button {
                objectName: ssids.selectedCount > 0 ? "ssidsSelectAll" : "ssidsAdd"
                flat: true
                text: L10n.revision >= 0 ? L10n.tr(ssids.selectedCount > 0 ? "selectAll" : "add") : ""
                Accessible.name: text
                onClicked: ssids.selectedCount > 0 ? ssids.selectAll() : page.addOrEdit(undefined)
            }
        ]
    }

    NullStatus {
        objectName: "ssidsEmpty"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: ssids.count === 0
        label: L10n.revision >= 0 ? L10n.tr("ssidsEmpty") : ""
        illustration: Component {
            EmptyIllustration {
                kind: "data"
            }
        }
    }

    ReorderableList {
        id: list

        objectName: "ssidsList"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        bottomMargin: 16
        visible: ssids.count > 0
        model: ssids
        focus: true
        onActivated: index => page.activate(index)
        Keys.onSpacePressed: {
            if (list.currentIndex >= 0)
                ssids.toggleSelected(ssids.names[list.currentIndex]);
        }
        Keys.onDeletePressed: {
            if (ssids.selectedCount > 0)
                page.askDelete();
        }

        row: Component {
            CommonSelectedListItem {
                id: rowItem

                property var entry: ({})
                property int rowIndex: -1
                property bool isCurrent: false

                objectName: "ssidRow" + rowItem.rowIndex
                title: entry && entry.name !== undefined ? entry.name : ""
                isSelected: entry && entry.selected === true
                ToolTip.visible: rowItem.isCurrent && rowItem.title.length > 40
                ToolTip.text: rowItem.title
                onSelectedToggled: ssids.toggleSelected(rowItem.title)
                onPressedRow: page.activate(rowItem.rowIndex)

                Rectangle {
                    x: 16
                    y: 4
                    width: parent.width - 32
                    height: parent.height - 8
                    visible: rowItem.isCurrent
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.primary
                    radius: 18
                }
            }
        }
    }
}
