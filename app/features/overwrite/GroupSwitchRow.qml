import QtQuick
import QtQuick.Controls
import Brisel.Features.Overwrite

// A switch row of the group editor: a tap on the row or on the switch asks
// for the opposite of the value shown (`toggle`).
RuleFormRow {
    id: root

    property bool on: false

    signal toggle

    onPressedRow: root.toggle()
    trailing: Component {
        Switch {
            objectName: root.objectName + "Switch"
            checked: root.on
            onToggled: {
                checked = Qt.binding(() => root.on);
                root.toggle();
            }
        }
    }
}
