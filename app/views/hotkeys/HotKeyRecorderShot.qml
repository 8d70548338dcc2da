import QtQuick
import Brisel.Widgets

// The hot-key page with the recorder open on a recorded combination
// (control, alt, shift and A) or, under the route "views/hot_key_recorder_error",
// on a modifier alone after Confirm, for the screenshot catalogue.
HotKeyView {
    id: view

    readonly property bool showsError: view.route !== null && view.route.name.endsWith("_error")

    Component.onCompleted: Qt.callLater(() => Hosts.dialogs.dialog(Qt.resolvedUrl("HotKeyRecorder.qml"), {
        action: "mode",
        pressedOnOpen: view.showsError ? [50] : [37, 50, 64, 38],
        confirmOnOpen: view.showsError
    }))
}
