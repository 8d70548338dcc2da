import QtQuick
import Brisel.Widgets
import Brisel.Views.Config

// A text or number field edited in the input dialog; a dismissed dialog
// writes nothing. The subtitle shows the value unless the row sets its own.
ListItem {
    id: row

    property alias field: option.field
    readonly property var current: option.value

    form: ListItemForm.Input
    subtitle: option.value === undefined ? "" : String(option.value)
    dialogTitle: row.title
    value: option.value
    onUpdated: v => {
        if (v !== undefined && v !== null)
            option.write(String(v));
    }

    CoreOptionField {
        id: option
    }
}
