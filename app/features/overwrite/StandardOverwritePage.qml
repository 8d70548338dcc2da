import QtQuick
import QtQuick.Controls
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Store
import Brisel.Widgets

// The standard overwrite on a page of its own, for a profile (the current
// one when none is given).
BaseScaffold {
    id: root

    property string profileId: ""

    objectName: "standardOverwritePage"
    title: L10n.revision >= 0 ? L10n.tr("standard") : ""

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds

        StandardContent {
            id: content

            width: parent.width
            profileId: root.profileId
        }
    }
}
