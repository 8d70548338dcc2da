import QtQuick
import Brisel.Pages.Editor

// The JavaScript sample, editable with its title.
SampleEditorPage {
    sample: "javascript"
}
