import QtQuick
import Brisel.Widgets

// A small view (a list row) that opens a page by a container transform: the
// view's rectangle grows into the navigator's area while the page fades in
// inside it; closing shrinks it back into the view, wherever the view is
// then. The view keeps its room while the page is open. `closed` carries the
// page's result once the container has closed (undefined for none).
//
// The closed view is this item's content, or `source` when another item
// (a row that opens itself) is the view.
Item {
    id: root

    default property alias content: holder.data
    property Item source: root
    // A URL, a route name or a Component; `pageProperties` are set on it.
    property var page
    property var pageProperties: ({})
    property int transitionDuration: 300
    // A tap on the content opens the page.
    property bool tappable: true
    // The opened page's route while it lives (set by the route's page).
    property RouteHandle route: null
    readonly property bool isOpen: root.route !== null

    signal closed(var result)

    // Opens the page; the promise settles with its result after the
    // container has closed.
    function open() {
        if (root.isOpen || !Hosts.navigator)
            return Promise.resolve(undefined);
        return Hosts.navigator.pushComponent(routePage, {
            opener: root,
            openPage: root.page,
            openProperties: root.pageProperties,
            duration: root.transitionDuration
        }, "overlay").then(result => {
            root.closed(result);
            return result;
        });
    }

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder

        anchors.fill: parent
    }

    TapHandler {
        enabled: root.tappable && !root.isOpen && root.source === root
        onTapped: root.open()
    }

    Component {
        id: routePage

        ContainerRoute {}
    }
}
