#pragma once

// The window that hosts one route of the catalogue, as the screenshot
// catalogue and the page walks load it: the shipped window host with its
// dialog broker and state bridge, on the client's light surface. Set
// `route` (and `routeProperties`) before the component is completed.

namespace brisel::test {

inline constexpr const char* kRouteWindowQml = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Brisel.Application
import Brisel.Store
import Brisel.Theme
import Brisel.Widgets

ApplicationWindow {
    property string route
    property var routeProperties: ({})
    readonly property alias host: host
    visible: true
    color: Theme.surface
    Material.theme: Material.Light
    Material.accent: Theme.primary
    Material.background: Theme.surface
    WindowHost {
        id: host
        objectName: "host"
        anchors.fill: parent
        focus: true
        initialRoute: route
        initialProperties: routeProperties
        broker: Store.dialogs
    }
    StateBridge {
        sheets: host.sheets
        navigator: host.navigator
    }
}
)";

}  // namespace brisel::test
