import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Profiles

// The order of the profiles: a working copy reordered by drag, stored only by
// the check action.
AdaptiveSheetScaffold {
    id: root

    objectName: "profilesSortSheet"
    title: L10n.revision >= 0 ? L10n.tr("profilesSort") : ""
    implicitWidth: 360
    actions: [
        {icon: "check", onPressed: () => root.save()}
    ]

    function save() {
        const ids = entries.result().map(entry => entry.value);
        root.SheetProvider.nestedPop(true);
        view.saveOrder(ids);
    }

    ProfilesView {
        id: view
    }

    EntryListModel {
        id: entries

        isMap: true
        Component.onCompleted: open(view.orderEntries())
    }

    ReorderableList {
        objectName: "profilesSortList"
        x: 16
        width: parent.width - 32
        height: Math.max(0, parent.height - 32)
        handles: true
        model: entries
        row: Component {
            DecorationListItem {
                property var entry: ({})

                ItemPositionProvider.position: entry && entry.position !== undefined ? entry.position : ItemPosition.None
                title: entry && entry.key !== undefined ? entry.key : ""
                trailing: Component {
                    Icon {
                        objectName: "dragHandle"
                        name: "drag_handle"
                    }
                }
            }
        }
    }
}
