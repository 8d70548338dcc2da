import QtQuick
import Brisel.Widgets
import Brisel.Views.Config

// A switch over one field. For a two-valued enumeration `onValue` names the
// value that shows the switch on and `offValue` the other; a boolean field
// leaves both empty. `confirmOn` asks before switching on.
ListItem {
    id: row

    property alias field: option.field
    property string onValue
    property string offValue
    property string confirmOn
    readonly property bool isOn: row.onValue.length > 0 ? option.value === row.onValue : option.value === true

    function store(on) {
        option.write(row.onValue.length > 0 ? (on ? row.onValue : row.offValue) : on);
    }

    form: ListItemForm.Toggle
    value: row.isOn
    onUpdated: v => {
        if (v === true && row.confirmOn.length > 0) {
            Hosts.dialogs.messageBox(row.confirmOn).then(answer => {
                if (answer === true)
                    row.store(true);
            });
            return;
        }
        row.store(v === true);
    }

    CoreOptionField {
        id: option
    }
}
