import QtQuick
import Brisel.Custom.Center
import Brisel.Custom.Pages
import Brisel.Widgets

// The home page's extras model with the notice dialog it opens. The page
// places the title bar, the search bar and the carousel over `model`.
Item {
    id: root

    // The page this belongs to (its visibility and route).
    required property Item page
    readonly property alias model: extras

    HomeExtrasModel {
        id: extras

        flows: AccountPages.flows
        navigator: Hosts.navigator
        messages: Hosts.messages
        dialogs: Hosts.dialogs
        route: root.page.RouteScope.effectiveRoute
        shown: root.page.visible && (!Hosts.navigator || !extras.route || Hosts.navigator.current === extras.route)
        onNoticeChanged: {
            if (extras.noticeOpen && !notice.opened)
                notice.open();
        }
        Component.onCompleted: {
            if (extras.noticeOpen)
                notice.open();
        }
    }
    NoticeDialog {
        id: notice

        model: extras
    }
}
