import QtQuick
import Brisel.Widgets

// Edits a list of texts; closes with the current list.
EntryEditorPage {
    isMap: false
}
