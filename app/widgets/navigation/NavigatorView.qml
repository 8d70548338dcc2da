import QtQuick
import QtQuick.Controls
import Brisel.Widgets

// Shows the navigator's stack of pages; every page gets its route. A push
// comes with the page transition of the layout it was pushed in (the
// route's `mobileLayout`), and its pop goes back the same way. A push with
// the "none" or "overlay" transition shows the page at once; an overlay
// page draws its own entrance and exit, and the page below stays painted
// while its route `revealsBelow`.
StackView {
    id: stack

    required property Navigator navigator
    readonly property alias motion: motion

    focus: true
    pushEnter: motion.pushEnter
    pushExit: motion.pushExit
    popEnter: motion.popEnter
    popExit: motion.popExit

    background: Rectangle {
        objectName: "pageTransitionFill"
        visible: stack.busy && motion.fillsSurface
        color: motion.fillColor
    }

    PageTransitions {
        id: motion
    }

    // Keeps `below` painted while `route` reveals it: StackView hides what a
    // push covers, and even an immediate push leaves it at the end of the
    // style's exit transition (moved aside, transparent).
    function followReveal(route: RouteHandle, item: Item, below: Item) {
        const sync = () => {
            if (!below || !item || stack.currentItem !== item)
                return;
            if (route.revealsBelow) {
                below.x = 0;
                below.opacity = 1;
            }
            below.visible = route.revealsBelow;
        };
        route.revealsBelowChanged.connect(sync);
        sync();
    }

    Connections {
        target: stack.navigator

        function onPushRequested(route: RouteHandle, page: var, properties: var) {
            const below = stack.currentItem;
            const immediate = route.transition === "none" || route.transition === "overlay";
            motion.mobile = route.mobileLayout;
            const item = immediate ? stack.push(page, properties, StackView.Immediate) : stack.push(page, properties);
            if (item) {
                stack.navigator.attachItem(route, item);
                if (route.transition === "overlay" && below)
                    stack.followReveal(route, item, below);
            } else {
                console.warn("[APP] page could not be made:", page);
            }
        }

        function onPopRequested(route: RouteHandle) {
            motion.mobile = route.mobileLayout;
            if (route.transition === "none" || route.transition === "overlay")
                stack.pop(StackView.Immediate);
            else
                stack.pop();
        }

        function onReplaceRequested(route: RouteHandle, page: var, properties: var) {
            const item = stack.replace(null, page, properties, StackView.Immediate);
            if (item)
                stack.navigator.attachItem(route, item);
            else
                console.warn("[APP] page could not be made:", page);
        }
    }
}
