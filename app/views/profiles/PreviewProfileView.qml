import QtQuick
import Brisel.Pages.Editor
import Brisel.Views.Profiles

// The final configuration a profile would give, read-only in the code editor;
// made after the first frame, the loading cover shows meanwhile.
EditorPage {
    id: root

    property string profileId: ""

    objectName: "previewProfileView"
    session: preview.session

    ProfilePreview {
        id: preview

        profileId: root.profileId
    }

    // After the first frame.
    Timer {
        interval: 0
        running: true
        onTriggered: preview.load()
    }
}
