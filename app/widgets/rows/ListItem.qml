import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Theme
import Brisel.Widgets

// The row of every settings and list page. Its form (ListItemForm) says what
// a tap does: Plain runs `tapAction` (inert without one), Open shows `page`,
// Options and Input ask in a dialog, Toggle flips `value`, Radio runs
// `tapAction` and shows a clearable radio indicator. The row shows the value
// it is given and reports a change through `updated`; the owner stores it.
// Options, Input and Open report once their dialog or page has closed, with
// nothing (undefined) when it was dismissed, cancelled or closed without a
// result.
ItemDelegate {
    id: root

    property int form: ListItemForm.Plain
    property string title
    property string subtitle
    property color subtitleColor: Theme.onSurfaceVariant
    property Component leading
    property Component trailing
    property real horizontalTitleGap: root.form === ListItemForm.Radio ? 8 : 16
    property real minVerticalPadding: 12
    property real minTileHeight: root.subtitle.length > 0 ? 72 : 56
    // Leading and trailing views at the title's first line instead of centred.
    property bool alignToTitle: false
    property var tapAction: null

    // Open.
    property var page
    property var pageProperties: ({})
    property real maxWidth: -1
    property bool blur: true
    property bool forceFull: true

    // Options and Input.
    property string dialogTitle
    property var options: []
    property var value
    property var textBuilder: v => String(v)
    property string suffixText
    property var resetValue
    property var validator
    property int maxLength: -1
    property int inputMethodHints: Qt.ImhUrlCharactersOnly

    // Radio: whether the enclosing group has chosen this row's value.
    property bool radioChecked: false

    readonly property bool inert: root.form === ListItemForm.Plain && typeof root.tapAction !== "function"

    signal updated(var value)
    // Radio: the indicator was tapped; false when it cleared the choice.
    signal radioToggled(bool checked)

    text: root.title
    leftPadding: root.form === ListItemForm.Radio ? 12 : 16
    rightPadding: root.form === ListItemForm.Toggle ? 8 : 16
    topPadding: 0
    bottomPadding: 0
    implicitHeight: Math.max(root.minTileHeight, tile.implicitHeight + 2 * root.minVerticalPadding)
    hoverEnabled: !root.inert
    focusPolicy: root.inert ? Qt.NoFocus : Qt.StrongFocus
    Accessible.role: root.form === ListItemForm.Toggle ? Accessible.CheckBox
                   : root.form === ListItemForm.Radio ? Accessible.RadioButton : Accessible.Button
    Accessible.name: root.text
    Accessible.checked: root.form === ListItemForm.Toggle ? root.value === true : root.radioChecked
    // A screen reader's press or toggle does what a tap does (Qt's own
    // delegate carries out neither; an inert row has none).
    Accessible.onPressAction: if (!root.inert) root.activate()
    Accessible.onToggleAction: if (!root.inert) root.activate()

    background: Rectangle {
        color: root.down && !root.inert ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.10)
             : (root.hovered || root.visualFocus) && !root.inert ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.05)
             : "transparent"
        // The ring of keyboard focus.
        border.width: root.visualFocus && !root.inert ? 2 : 0
        border.color: Theme.primary
    }

    contentItem: RowLayout {
        id: tile

        spacing: root.horizontalTitleGap

        RadioIndicatorButton {
            objectName: "listItemRadio"
            visible: root.form === ListItemForm.Radio
            Layout.alignment: root.alignToTitle ? Qt.AlignTop : Qt.AlignVCenter
            checked: root.radioChecked
            onToggledByUser: checked => root.radioToggled(checked)
        }

        Loader {
            visible: root.leading !== null && root.form !== ListItemForm.Radio
            active: visible
            sourceComponent: root.leading
            Layout.alignment: root.alignToTitle ? Qt.AlignTop : Qt.AlignVCenter
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Text {
                objectName: "listItemTitle"
                Layout.fillWidth: true
                text: root.text
                font: Theme.font("bodyLarge")
                color: Theme.onSurface
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }

            Text {
                objectName: "listItemSubtitle"
                Layout.fillWidth: true
                visible: root.subtitle.length > 0 && root.form !== ListItemForm.Radio
                text: root.subtitle
                font: Theme.font("bodyMedium")
                color: root.subtitleColor
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }

        Loader {
            visible: root.trailing !== null && root.form !== ListItemForm.Toggle
            active: visible
            sourceComponent: root.trailing
            Layout.alignment: root.alignToTitle ? Qt.AlignTop : Qt.AlignVCenter
        }

        Switch {
            objectName: "listItemSwitch"
            visible: root.form === ListItemForm.Toggle
            checked: root.value === true
            focusPolicy: Qt.NoFocus
            Layout.alignment: Qt.AlignVCenter
            // Screen readers reach the switch on its own.
            Accessible.name: root.text
            Accessible.onPressAction: root.activate()
            Accessible.onToggleAction: root.activate()
            // The owner decides: the switch shows `value` again until the
            // owner stores the new one.
            onToggled: {
                const next = checked;
                checked = Qt.binding(() => root.value === true);
                root.updated(next);
            }
        }
    }

    onClicked: root.activate()
    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()
    Keys.onSpacePressed: root.activate()

    function activate() {
        switch (root.form) {
        case ListItemForm.Plain:
        case ListItemForm.Radio:
            if (typeof root.tapAction === "function")
                root.tapAction();
            return;
        case ListItemForm.Toggle:
            root.updated(root.value !== true);
            return;
        case ListItemForm.Options:
            Hosts.dialogs.dialog(Qt.resolvedUrl("OptionsDialog.qml"), {
                title: root.dialogTitle,
                options: root.options,
                value: root.value,
                textBuilder: root.textBuilder
            }).then(v => root.updated(v));
            return;
        case ListItemForm.Input:
            Hosts.dialogs.dialog(Qt.resolvedUrl("InputDialog.qml"), {
                title: root.dialogTitle,
                value: root.value === undefined || root.value === null ? "" : String(root.value),
                suffixText: root.suffixText,
                resetValue: root.resetValue,
                validator: root.validator,
                maxLength: root.maxLength,
                inputMethodHints: root.inputMethodHints
            }).then(v => root.updated(v));
            return;
        case ListItemForm.Open:
            root.openPage();
            return;
        }
    }

    // The row grows into its page where the sheet host says so (container
    // transform); otherwise showExtend, honouring forceFull, maxWidth and blur.
    function openPage() {
        if (Hosts.sheets.opensInPlace()) {
            container.open().then(v => root.updated(v));
            return;
        }
        const options = root.maxWidth > 0 ? {blur: root.blur, forceFull: root.forceFull, maxWidth: root.maxWidth}
                                          : {blur: root.blur, forceFull: root.forceFull};
        Hosts.sheets.extend(root.page, root.pageProperties, options).then(v => root.updated(v));
    }

    OpenContainer {
        id: container

        width: 0
        height: 0
        source: root
        tappable: false
        page: root.page
        pageProperties: root.pageProperties
    }
}
