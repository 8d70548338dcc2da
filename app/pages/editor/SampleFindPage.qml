import QtQuick
import Brisel.Pages.Editor

// The YAML sample with the find panel open on a query.
SampleEditorPage {
    sample: "yaml"
    findOpen: true
    findText: "port"
}
