import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// Edits a list of texts, or a map of keys to values (`isMap`), on copies of
// what it was opened with: add, edit, select, delete, reorder (long press,
// or Ctrl+Up/Down) and reset. Back clears a selection first; otherwise the
// page closes with the current entries (texts, or [{key, value}] in order).
CommonScaffold {
    id: page

    property bool isMap: false
    // Texts, or [{key, value}] pairs.
    property var items: []
    property int maxLength: 512
    property int keyMaxLength: 512
    property int valueMaxLength: 2048
    // A row's title and (maps) second line from its entry ({key, value}).
    property var titleBuilder: entry => entry.key
    property var subtitleBuilder: entry => page.isMap ? entry.value : ""
    readonly property alias model: entries

    function addOrEdit(rowId) {
        const at = entries.indexOfId(rowId);
        const adding = at < 0;
        const key = adding ? "" : entries.data(entries.index(at, 0), EntryListModel.KeyRole);
        const value = adding ? "" : entries.data(entries.index(at, 0), EntryListModel.ValueRole);
        const unique = entries.uniqueValidator(adding ? "" : rowId);
        Hosts.dialogs.dialog(Qt.resolvedUrl("AddDialog.qml"), {
            title: L10n.tr(adding ? "add" : "edit"),
            keyField: page.isMap ? {label: L10n.tr("key"), value: key, validator: unique} : null,
            valueField: page.isMap ? {label: L10n.tr("value"), value: value}
                                   : {label: L10n.tr("value"), value: key, validator: unique},
            keyMaxLength: page.keyMaxLength,
            valueMaxLength: page.isMap ? page.valueMaxLength : page.maxLength
        }).then(result => entries.apply(adding ? "" : rowId, result));
    }

    function askReset() {
        Hosts.dialogs.messageBox(L10n.tr("resetPageChangesTip")).then(answer => {
            if (answer === true)
                entries.reset();
        });
    }

    function leave() {
        if (entries.back())
            return;
        if (page.route)
            page.route.pop(entries.result());
    }

    objectName: "entryEditor"
    actions: [
        IconButton {
            objectName: "editorDelete"
            visible: entries.editing
            tonal: true
            iconName: "delete"
            text: L10n.revision >= 0 ? L10n.tr("delete") : ""
            onClicked: entries.removeSelected()
        },
        IconButton {
            objectName: "editorReset"
            visible: !entries.editing && entries.modified
            tonal: true
            iconName: "replay"
            text: L10n.revision >= 0 ? L10n.tr("reset") : ""
            onClicked: page.askReset()
        },
        Button {
            objectName: entries.editing ? "editorSelectAll" : "editorAdd"
            highlighted: entries.editing
            flat: !entries.editing
            text: L10n.revision >= 0 ? L10n.tr(entries.editing ? "selectAll" : "add") : ""
            onClicked: entries.editing ? entries.selectAll() : page.addOrEdit("")
        }
    ]

    EntryListModel {
        id: entries

        isMap: page.isMap
        Component.onCompleted: entries.open(page.items)
    }

    CommonPopScope {
        onPop: function () {
            Qt.callLater(page.leave);
            return false;
        }
    }

    NullStatus {
        objectName: "editorEmpty"
        anchors.fill: parent
        visible: entries.count === 0
        label: L10n.revision >= 0 ? L10n.tr("noData") : ""
        illustration: Component {
            EmptyIllustration {
                kind: "data"
            }
        }
    }

    ReorderableList {
        id: list

        objectName: "editorList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        topMargin: 16
        bottomMargin: 80
        visible: entries.count > 0
        model: entries
        onActivated: index => {
            if (index < 0)
                return;
            const id = entries.data(entries.index(index, 0), EntryListModel.RowIdRole);
            if (entries.editing)
                entries.toggleSelected(id);
            else
                page.addOrEdit(id);
        }
        Keys.onSpacePressed: {
            if (list.currentIndex >= 0)
                entries.toggleSelected(entries.data(entries.index(list.currentIndex, 0), EntryListModel.RowIdRole));
        }
        Keys.onDeletePressed: {
            if (entries.editing)
                entries.removeSelected();
        }

        row: Component {
            SelectedDecorationListItem {
                id: rowItem

                property var entry: ({})
                property int rowIndex: -1
                property bool isCurrent: false

                objectName: "editorRow" + rowItem.rowIndex
                ItemPositionProvider.position: entry && entry.position !== undefined ? entry.position : ItemPosition.None
                title: entry && entry.key !== undefined ? String(page.titleBuilder(entry)) : ""
                subtitle: entry && entry.key !== undefined ? String(page.subtitleBuilder(entry)) : ""
                isSelected: entry && entry.selected === true
                isEditing: entries.editing
                onSelectedToggled: entries.toggleSelected(entry.rowId)
                onPressedRow: page.addOrEdit(entry.rowId)

                Rectangle {
                    anchors.fill: parent
                    visible: rowItem.isCurrent
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.primary
                    radius: 8
                }
            }
        }
    }
}
