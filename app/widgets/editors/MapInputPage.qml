import QtQuick
import Brisel.Widgets

// Edits a map of texts to texts (as [{key, value}] in order); closes with
// the current pairs in their order.
EntryEditorPage {
    isMap: true
}
