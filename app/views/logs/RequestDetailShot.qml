import QtQuick
import Brisel.L10n
import Brisel.Views.Connection
import Brisel.Views.Logs

// The detail sheet of the newest request as a page (the screenshot
// catalogue's entry).
TrackerDetailSheet {
    readonly property RequestsModel requests: RequestsModel {}

    title: L10n.revision >= 0 ? L10n.tr("details", L10n.tr("request")) : ""
    details: requests.details(0)
}
