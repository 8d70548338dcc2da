import QtQuick
import Brisel.Widgets
import Brisel.Views.Config

// One value of an enumeration, chosen in the options dialog by its name.
ListItem {
    id: row

    property alias field: option.field

    form: ListItemForm.Options
    subtitle: option.value === undefined ? "" : String(option.value)
    dialogTitle: row.title
    options: option.choices
    value: option.value
    onUpdated: v => {
        if (v !== undefined && v !== null)
            option.write(v);
    }

    CoreOptionField {
        id: option
    }
}
