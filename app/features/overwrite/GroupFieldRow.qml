import QtQuick
import QtQuick.Controls
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme

// A text or digits field of the group editor: the field takes the record's
// value when it is built and keeps its own text afterwards; every edit is
// reported as typed (`edited`).
RuleFormRow {
    id: root

    property string initial
    property int limit: 64
    property bool digits: false
    property int hints: Qt.ImhNone

    signal edited(string text)

    focusPolicy: Qt.NoFocus
    trailing: Component {
        GroupTextField {
            objectName: root.objectName + "Input"
            maximumLength: root.digits ? 10 : root.limit
            inputMethodHints: root.digits ? Qt.ImhDigitsOnly : root.hints
            validator: root.digits ? digitsOnly : null
            placeholderText: L10n.revision >= 0 ? L10n.tr("optional") : ""
            Component.onCompleted: text = root.initial
            onTextEdited: root.edited(text)

            RegularExpressionValidator {
                id: digitsOnly

                regularExpression: /[0-9]{0,10}/
            }
        }
    }
}
