import QtQuick
import QtQuick.Controls
import Brisel.Widgets

// Shows the navigator's stack of pages; every page gets its route.
StackView {
    id: stack

    required property Navigator navigator

    focus: true

    Connections {
        target: stack.navigator

        function onPushRequested(route: RouteHandle, page: var, properties: var) {
            const item = stack.push(page, properties);
            if (item)
                stack.navigator.attachItem(route, item);
            else
                console.warn("[APP] page could not be made:", page);
        }

        function onPopRequested(route: RouteHandle) {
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
