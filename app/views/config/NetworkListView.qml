import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Views.Config

// The network settings: the system proxy with its bypass list, and TUN with
// its stack.
CommonScaffold {
    id: page

    objectName: "networkListView"
    title: L10n.revision >= 0 ? L10n.tr("network") : ""
    scrollTarget: list

    Flickable {
        id: list

        anchors.fill: parent
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: CommonScrollBar {}

        Column {
            id: column

            // Capped and centred in a wide window.
            x: (list.width - width) / 2
            width: Theme.contentWidth(list.width)

            Section {
                width: parent.width
                isFirst: true
                title: L10n.revision >= 0 ? L10n.tr("system") : ""

                SystemProxyItem {}
                BypassDomainItem {}
            }
            Section {
                width: parent.width
                title: L10n.revision >= 0 ? L10n.tr("options") : ""

                TUNItem {}
                TunStackItem {}
            }
        }
    }
}
