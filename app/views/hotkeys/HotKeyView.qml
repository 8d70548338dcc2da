import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.HotKeys

// The five actions that can have a global hot key; a tap opens the recorder.
BaseScaffold {
    id: page

    objectName: "hotKeyView"
    title: L10n.revision >= 0 ? L10n.tr("hotkeyManagement") : ""
    scrollTarget: list

    ListView {
        id: list

        objectName: "hotKeyList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        model: HotKeyListModel {
            id: rows
        }

        delegate: ListItem {
            required property var model

            objectName: "hotKey_" + model.action
            // Capped and centred in a wide window.
            x: (ListView.view.width - width) / 2
            width: Theme.contentWidth(ListView.view.width)
            title: L10n.revision >= 0 ? L10n.tr(model.titleKey) : ""
            subtitle: L10n.revision >= 0 ? (model.labels.length > 0 ? model.subtitle : L10n.tr("noHotKey")) : ""
            subtitleColor: Theme.primary
            tapAction: () => Hosts.dialogs.dialog(Qt.resolvedUrl("HotKeyRecorder.qml"), {action: model.action})
        }

        ScrollBar.vertical: CommonScrollBar {}
    }
}
