import QtQuick
import Brisel.Views.Config

// The DNS page with the name servers' list editor open, for the screenshot
// catalogue.
DnsView {
    id: view

    Component.onCompleted: Qt.callLater(view.openNameservers)
}
