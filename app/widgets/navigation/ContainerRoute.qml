import QtQuick
import Brisel.Theme
import Brisel.Widgets

// The page an OpenContainer pushes: a surface-coloured container that grows
// from the closed view's rectangle to the whole area (the page below stays
// painted meanwhile) with the closed view, scaled to the container's width,
// and the opened page, fading in, inside it. Once open it is the page alone
// on the surface colour. A pop runs the way back first (the route's
// before-pop hook), from the current size when the opening has not ended,
// to the closed view's rectangle measured again at that moment.
Item {
    id: root

    property Item opener
    property var openPage
    property var openProperties: ({})
    property int duration: 300
    // 0 closed … 1 open.
    property real t: 0
    property bool reversing: false
    // The direction changed before an end was reached: the way back keeps
    // the forward curve and schedule, so nothing jumps.
    property bool interrupted: false
    property rect closedRect: Qt.rect(0, 0, 0, 0)
    property var closeEnded: null
    readonly property Item source: root.opener ? root.opener.source : null
    readonly property RouteHandle route: root.RouteScope.route
    readonly property bool settled: root.t >= 1 && !root.reversing
    readonly property real curved: ContainerTransform.curve(root.t, root.reversing, root.interrupted)
    readonly property rect containerRect: ContainerTransform.rectAt(root.closedRect, Qt.rect(0, 0, root.width, root.height), root.curved)
    readonly property real pageOpacity: root.settled ? 1 : ContainerTransform.pageOpacity(root.t, root.reversing && !root.interrupted)
    readonly property alias page: loader.item

    // The closed view's rectangle in this page's (the navigator's) frame.
    function measure() {
        if (root.source && root.source.parent && root.source.Window.window)
            root.closedRect = root.source.mapToItem(root, 0, 0, root.source.width, root.source.height);
    }

    // The before-pop hook: back into the closed view.
    function close() {
        root.measure();
        root.interrupted = opening.running;
        opening.stop();
        root.reversing = true;
        if (root.route)
            root.route.revealsBelow = true;
        closing.from = root.t;
        closing.duration = Math.round(root.t * root.duration);
        return new Promise(resolve => {
            root.closeEnded = resolve;
            closing.start();
        });
    }

    objectName: "containerRoute"

    onRouteChanged: {
        if (!root.route)
            return;
        root.measure();
        root.route.revealsBelow = true;
        root.route.setJsBeforePop(() => root.close());
        if (root.opener)
            root.opener.route = root.route;
        opening.start();
    }

    Component.onCompleted: {
        if (typeof root.openPage === "string" || root.openPage instanceof String) {
            const url = Hosts.navigator ? String(Hosts.navigator.urlOf(root.openPage)) : "";
            loader.setSource(url.length > 0 ? url : root.openPage, root.openProperties);
        } else {
            loader.sourceComponent = root.openPage;
        }
    }

    Component.onDestruction: {
        if (root.opener && root.opener.route === root.route)
            root.opener.route = null;
    }

    NumberAnimation {
        id: opening

        target: root
        property: "t"
        from: 0
        to: 1
        duration: root.duration
        onFinished: {
            if (!root.reversing && root.route)
                root.route.revealsBelow = false;
        }
    }

    NumberAnimation {
        id: closing

        target: root
        property: "t"
        to: 0
        onFinished: {
            const ended = root.closeEnded;
            root.closeEnded = null;
            if (ended)
                ended(true);
        }
    }

    Rectangle {
        objectName: "containerTransform"
        x: root.settled ? 0 : root.containerRect.x
        y: root.settled ? 0 : root.containerRect.y
        width: root.settled ? root.width : root.containerRect.width
        height: root.settled ? root.height : root.containerRect.height
        color: Theme.surface
        clip: true
        antialiasing: true

        // The closed view, scaled so that its width fills the container;
        // the view in place keeps its room but is not painted while the
        // container is open.
        ShaderEffectSource {
            objectName: "containerClosedView"
            visible: !root.settled && root.closedRect.width > 0
            sourceItem: root.source
            hideSource: true
            width: root.closedRect.width
            height: root.closedRect.height
            transformOrigin: Item.TopLeft
            scale: root.closedRect.width > 0 ? parent.width / root.closedRect.width : 1
        }

        Loader {
            id: loader

            objectName: "containerPage"
            width: root.width
            height: root.height
            opacity: root.pageOpacity
            focus: true
            onLoaded: {
                if (loader.sourceComponent === null)
                    return;
                const props = root.openProperties || {};
                for (const key in props)
                    loader.item[key] = props[key];
            }
        }
    }
}
