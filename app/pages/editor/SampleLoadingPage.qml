import QtQuick
import Brisel.Pages.Editor

// A read-only page whose text is still being made: the loading cover.
EditorPage {
    session: EditorSession {
        title: "config.yaml"
        content: undefined
        readOnly: true
    }
}
