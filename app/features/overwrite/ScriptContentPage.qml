import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Widgets
import Brisel.Features.Overwrite

// The script overwrite alone on a page (the overwrite view shows it in its
// body): for the screenshot catalogue and trying by hand.
CommonScaffold {
    id: root

    property string profileId: ""

    objectName: "scriptContentPage"
    title: L10n.revision >= 0 ? L10n.tr("override") : ""

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight + 16
        clip: true

        ScriptContent {
            id: content

            width: parent.width
            profileId: root.profileId
        }
    }
}
