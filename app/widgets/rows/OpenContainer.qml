import QtQuick
import Brisel.Widgets

// Grows the `source` row into the page it opens (the container transform of
// the mobile view). Not available yet: rows fall back to showExtend.
Item {
    id: root

    property Item source
    readonly property bool available: false

    function open(page, properties) {
        return Hosts.sheets.extend(page, properties, {forceFull: true});
    }
}
