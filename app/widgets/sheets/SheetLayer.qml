import QtQuick
import QtQuick.Controls
import Brisel.Widgets

// Opens the sheet host's requests: a bottom sheet or a side sheet per
// request, each over the page behind.
Item {
    id: root

    required property SheetHost host
    property Item behind

    Connections {
        target: root.host

        function onOpenRequested(route: RouteHandle, type: int, content: var, properties: var, options: var) {
            const component = type === SheetType.BottomSheet ? bottom : side;
            component.createObject(root, {
                route: route,
                content: content,
                contentProperties: properties,
                options: options
            });
        }
    }

    Component {
        id: bottom

        BottomSheet {
            host: root.host
            behind: root.behind
        }
    }

    Component {
        id: side

        SideSheet {
            host: root.host
            behind: root.behind
        }
    }
}
