import QtQuick
import Brisel.Widgets

// A decorated row with a round check box at its end. A tap toggles the
// selection while `isEditing` is on, else it reports `pressedRow`.
DecorationListItem {
    id: root

    property bool isEditing: false

    selectsOnTap: root.isEditing
    contentRightPadding: 0
    trailing: Component {
        CommonCheckBox {
            objectName: "rowCheckBox"
            value: root.isSelected
            visible: !root.isProxy
            onValueToggled: root.selectedToggled()
        }
    }
}
