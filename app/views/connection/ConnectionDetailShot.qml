import Brisel.L10n
import Brisel.Views.Connection

// The detail sheet of the first connection the core tracks, as a page (the
// screenshot catalogue's entry).
TrackerDetailSheet {
    id: root

    readonly property ConnectionsViewModel connections: ConnectionsViewModel {
        view: root
    }

    title: L10n.revision >= 0 ? L10n.tr("details", L10n.tr("connection")) : ""
    details: connections.model.count > 0 ? connections.details(0) : []
}
