import QtQuick
import Brisel.Views.Config

// The DNS page with the name server policy's map editor open, for the
// screenshot catalogue.
DnsView {
    id: view

    Component.onCompleted: Qt.callLater(view.openPolicy)
}
