import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Store
import Brisel.Theme
import Brisel.Widgets
import Brisel.Pages.Editor

// The code editor page for one text: an editable title, Save while something
// changed, the page menu (search, undo, redo, import), the find panel, the
// gutter with line numbers and fold markers, the selection toolbar and the
// loading cover while the text is not there yet. The caller's session holds
// the callbacks; the page stores nothing.
FocusScope {
    id: root

    property EditorSession session
    readonly property RouteHandle route: RouteScope.effectiveRoute
    // The window's mobile width class (a page narrower than that class stacks too).
    readonly property bool narrow: Store.transient !== null && Store.transient.isMobileView.value === true
        && root.width < 600
    readonly property alias document: code
    readonly property alias pageState: pageState
    readonly property alias editor: edit

    function openFind() {
        code.find.active = true;
        findField.forceActiveFocus();
        findField.selectAll();
    }

    function closeFind() {
        code.find.active = false;
        edit.forceActiveFocus();
    }

    function leave() {
        if (code.find.active)
            root.closeFind();
        else if (root.route)
            root.route.back();
    }

    function importUrl() {
        Hosts.dialogs.dialog(Qt.resolvedUrl("qrc:/qt/qml/Brisel/Widgets/InputDialog.qml"), {
            title: L10n.tr("import"),
            labelText: L10n.tr("url"),
            value: "",
            maxLength: 2048,
            validator: urlCheck
        }).then(url => {
            if (typeof url === "string" && url.length > 0)
                code.importFromUrl(url);
        });
    }

    function menuItems(entries) {
        const items = [];
        for (const entry of entries) {
            const key = entry.key;
            const item = {label: L10n.revision >= 0 ? L10n.tr(key) : key, icon: root.iconOf(key)};
            if (entry.children.length > 0)
                item.subItems = root.menuItems(entry.children);
            else if (entry.enabled)
                item.onPressed = () => root.runMenu(key);
            items.push(item);
        }
        return items;
    }

    function iconOf(key) {
        return ({search: "search", undo: "undo", redo: "redo", externalFetch: "cloud_download",
                 importUrl: "link", importFile: "upload_file"})[key] || "more_horiz";
    }

    function runMenu(key) {
        if (key === "search")
            root.openFind();
        else if (key === "undo")
            code.undo();
        else if (key === "redo")
            code.redo();
        else if (key === "importUrl")
            root.importUrl();
        else if (key === "importFile")
            code.importFromPicker();
    }

    function showToolbar(x, y) {
        const entries = pageState.toolbarEntries(edit.selectionStart, edit.selectionEnd, edit.length);
        toolbar.entries = entries;
        if (entries.length === 0) {
            toolbar.close();
            return;
        }
        toolbar.x = Math.max(0, Math.min(x - toolbar.implicitWidth / 2, root.width - toolbar.implicitWidth));
        toolbar.y = Math.max(0, y - toolbar.implicitHeight - 8);
        toolbar.open();
    }

    objectName: "editorPage"
    focus: true
    // The document is taken once the text item is complete and sized: content
    // taken before is laid out, then laid out again at the text's own width.
    Component.onCompleted: code.textDocument = edit.textDocument

    CodeDocument {
        id: code

        viewport: textViewport
    }

    EditorPageState {
        id: pageState

        session: root.session
        document: code
    }

    UrlFieldValidator {
        id: urlCheck

        nameKey: "value"
    }

    CommonPopScope {
        onPop: () => pageState.leave()
    }

    BackLayerScope {
        objectName: "findLayer"
        active: code.find.active
        onBack: root.closeFind()
    }

    Connections {
        target: root.session

        function onCloseRequested(result) {
            if (root.route)
                root.route.pop(result);
        }
    }

    Connections {
        target: code.find

        function onResultChanged() {
            if (code.find.current >= 0)
                flick.reveal(edit.positionToRectangle(code.find.currentStart));
        }
    }

    // Pages below may take the same keys while a transition shows them.
    Shortcut {
        sequences: ["Ctrl+F", StandardKey.Find]
        enabled: root.visible
        onActivated: root.openFind()
        onActivatedAmbiguously: root.openFind()
    }

    Shortcut {
        sequence: "Ctrl+Z"
        enabled: !pageState.readOnly
        onActivated: code.undo()
    }

    Shortcut {
        sequences: ["Ctrl+Shift+Z", "Ctrl+Y"]
        enabled: !pageState.readOnly
        onActivated: code.redo()
    }

    Shortcut {
        sequence: StandardKey.Save
        enabled: pageState.saveEnabled
        onActivated: pageState.save()
    }

    Shortcut {
        sequence: "Escape"
        onActivated: root.leave()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    Rectangle {
        objectName: "editorBarBackground"
        width: parent.width
        height: 56
        color: Theme.surfaceContainer
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The app bar: back, the title field, Save and the page menu.
        RowLayout {
            objectName: "editorBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: 4
            Layout.rightMargin: 8
            spacing: 4

            IconButton {
                objectName: "editorBack"
                visible: root.route !== null && root.route.impliesBack
                iconName: "arrow_back"
                text: "back"
                onClicked: root.leave()
            }

            TextField {
                id: titleField

                objectName: "editorTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                enabled: root.session !== null && root.session.titleEditable
                maximumLength: 20
                placeholderText: L10n.revision >= 0 ? L10n.tr("unnamed") : ""
                font: Theme.font("titleLarge")
                color: Theme.onSurface
                background: Item {}
                text: pageState.title
                Accessible.name: text.length > 0 ? text : placeholderText
                onTextEdited: pageState.title = text
                Keys.onReturnPressed: edit.forceActiveFocus()
            }

            IconButton {
                objectName: "editorSave"
                visible: !pageState.readOnly
                enabled: pageState.saveEnabled
                iconName: "save"
                text: "save"
                onClicked: pageState.save()
            }

            CommonPopupBox {
                id: menuBox

                popup: Component {
                    CommonPopupMenu {
                        objectName: "editorMenu"
                        items: root.menuItems(pageState.menuEntries)
                    }
                }

                IconButton {
                    objectName: "editorMore"
                    iconName: "more_vert"
                    text: "more"
                    onClicked: menuBox.open()
                }
            }
        }

        // The find panel: one line when wide, two rows when narrow.
        Item {
            id: findPanel

            objectName: "findPanel"
            Layout.fillWidth: true
            Layout.preferredHeight: pageState.findPanelHeight(code.find.active, root.narrow)
            visible: code.find.active
            clip: true

            GridLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.bottomMargin: 8
                columns: root.narrow ? 1 : 2
                rowSpacing: 12
                columnSpacing: 12
                layoutDirection: Qt.LeftToRight

                RowLayout {
                    objectName: "findSearchRow"
                    Layout.row: root.narrow ? 1 : 0
                    Layout.column: 0
                    Layout.fillWidth: root.narrow
                    Layout.maximumWidth: root.narrow ? -1 : 360
                    Layout.preferredWidth: root.narrow ? -1 : 360
                    spacing: 4

                    TextField {
                        id: findField

                        objectName: "findField"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Theme.font("bodyMedium").pixelSize * 1.5 + 16
                        maximumLength: 256
                        font: Theme.font("bodyMedium")
                        topPadding: 4
                        bottomPadding: 4
                        text: code.find.query
                        onTextEdited: code.find.query = text
                        Keys.onReturnPressed: code.find.enter()
                        Keys.onEnterPressed: code.find.enter()
                        Keys.onEscapePressed: root.closeFind()
                    }

                    Repeater {
                        model: [{label: "Aa", option: "caseSensitive"}, {label: ".*", option: "regex"}]

                        Button {
                            required property var modelData

                            objectName: "findOption_" + modelData.option
                            Layout.preferredWidth: 28
                            Layout.preferredHeight: 28
                            padding: 0
                            flat: !code.find[modelData.option]
                            highlighted: code.find[modelData.option]
                            text: modelData.label
                            font.family: "JetBrainsMono"
                            onClicked: code.find[modelData.option] = !code.find[modelData.option]
                        }
                    }

                    Item {
                        implicitWidth: 4
                    }
                }

                RowLayout {
                    objectName: "findCounterRow"
                    Layout.row: 0
                    Layout.column: root.narrow ? 0 : 1
                    Layout.fillWidth: true
                    spacing: 4

                    Item {
                        Layout.fillWidth: true
                    }

                    Text {
                        objectName: "findCounter"
                        text: code.find.hasResult ? code.find.counter : (L10n.revision >= 0 ? L10n.tr("none") : "")
                        font: Theme.font("bodyMedium")
                        color: Theme.onSurfaceVariant
                    }

                    IconButton {
                        objectName: "findPrevious"
                        enabled: code.find.hasResult
                        iconName: "keyboard_arrow_up"
                        text: "previous"
                        onClicked: code.find.previous()
                    }

                    IconButton {
                        objectName: "findNext"
                        enabled: code.find.hasResult
                        iconName: "keyboard_arrow_down"
                        text: "next"
                        onClicked: code.find.next()
                    }

                    IconButton {
                        objectName: "findClose"
                        tonal: true
                        iconName: "close"
                        text: "close"
                        onClicked: root.closeFind()
                    }
                }
            }
        }

        // The editor: gutter and text.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "#FAFAFA"
            clip: true

            LineGutter {
                id: gutter

                objectName: "editorGutter"
                width: gutter.neededWidth
                height: parent.height
                document: code
                contentY: flick.contentY
                textTop: edit.topPadding
                font: edit.font
                color: "#9E9E9E"
                markerColor: "#616161"
            }

            Flickable {
                id: flick

                // Shows `rect`, in the text's coordinates.
                function reveal(rect) {
                    const x = rect.x + edit.x;
                    if (rect.y < flick.contentY)
                        flick.contentY = Math.max(0, rect.y - 24);
                    else if (rect.y + rect.height > flick.contentY + flick.height)
                        flick.contentY = rect.y + rect.height - flick.height + 24;
                    if (x < flick.contentX)
                        flick.contentX = Math.max(0, x - 24);
                    else if (x > flick.contentX + flick.width - 24)
                        flick.contentX = x - flick.width + 48;
                }

                objectName: "editorFlick"
                anchors.fill: parent
                anchors.leftMargin: gutter.width
                contentWidth: Math.max(flick.width, edit.x + code.lineWidth + 16)
                contentHeight: Math.max(edit.implicitHeight, flick.height)
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                ScrollBar.vertical: CommonScrollBar {}
                ScrollBar.horizontal: ScrollBar {}

                // Matches of the find, drawn over the visible lines only.
                Repeater {
                    model: code.find.active && code.find.hasResult
                        ? code.find.matchesIn(edit.positionAt(0, flick.contentY),
                            edit.positionAt(flick.width, flick.contentY + flick.height) + 1)
                        : []

                    Rectangle {
                        required property var modelData
                        readonly property rect from: edit.positionToRectangle(modelData.start)
                        readonly property rect to: edit.positionToRectangle(modelData.end)

                        x: from.x + edit.x
                        y: from.y
                        width: Math.max(2, (to.y === from.y ? to.x : edit.width) - from.x)
                        height: from.height
                        color: modelData.current ? Theme.opacity(Theme.tertiary, 0.45) : Theme.opacity(Theme.primary, 0.2)
                        radius: 2
                    }
                }

                // Presses beside or below the text place the caret at the
                // nearest position, as if the text filled the view.
                Item {
                    width: flick.contentWidth
                    height: flick.contentHeight

                    TapHandler {
                        acceptedButtons: Qt.LeftButton
                        onTapped: (point, button) => {
                            edit.forceActiveFocus();
                            edit.cursorPosition = edit.positionAt(point.position.x - edit.x, point.position.y);
                        }
                    }
                }

                // The text draws the lines of this band around the shown part:
                // scrolling inside it walks none of the document again.
                TextViewport {
                    id: textViewport

                    view: flick
                    width: flick.contentWidth
                    height: flick.contentHeight

                    // The text has a width of its own, from the document's widest
                    // line or the view's, in steps, and no side padding (its
                    // margin is its place): one
                    // sized by its content or padded at the sides lays the whole
                    // document out again at every keystroke. Nothing reads its
                    // implicit width, which would do the same.
                    TextEdit {
                        id: edit

                        objectName: "editorText"
                        x: 4
                        width: Math.max(code.stepUp(flick.width - edit.x), code.textWidth + 16)
                        topPadding: 4
                        bottomPadding: 24
                        readOnly: pageState.readOnly
                        selectByMouse: true
                        persistentSelection: true
                        wrapMode: TextEdit.NoWrap
                        textFormat: TextEdit.PlainText
                        font.family: "JetBrainsMono"
                        font.pixelSize: Theme.font("bodyLarge").pixelSize
                        color: "#383A42"
                        selectionColor: Theme.opacity(Theme.primary, 0.3)
                        selectedTextColor: "#383A42"
                        focus: true
                        activeFocusOnTab: true
                        // The text is named by its title.
                        Accessible.role: Accessible.EditableText
                        Accessible.name: titleField.Accessible.name
                        onCursorRectangleChanged: if (activeFocus) flick.reveal(cursorRectangle)
                        // The text takes some shortcuts for itself first. Tab types a
                        // tab, as in any code editor; Ctrl+Tab leaves the text for the
                        // next control, Shift+Tab (with or without Ctrl) for the one
                        // before, so that the keyboard is never caught in here.
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_F && (event.modifiers & Qt.ControlModifier)) {
                                root.openFind();
                                event.accepted = true;
                            } else if (event.key === Qt.Key_Backtab
                                       || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ControlModifier))) {
                                const forward = event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier);
                                edit.nextItemInFocusChain(forward).forceActiveFocus(forward ? Qt.TabFocusReason
                                                                                            : Qt.BacktabFocusReason);
                                event.accepted = true;
                            }
                        }

                        // A selection made with the mouse offers the toolbar above its end.
                        PointHandler {
                            acceptedButtons: Qt.LeftButton
                            onActiveChanged: {
                                if (active || edit.selectedText.length === 0)
                                    return;
                                const rect = edit.positionToRectangle(edit.selectionEnd);
                                root.showToolbar(rect.x + edit.x + gutter.width - flick.contentX,
                                                 rect.y - flick.contentY + findPanel.y + findPanel.height);
                            }
                        }

                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: (point, button) => root.showToolbar(point.position.x + edit.x + gutter.width - flick.contentX,
                                                                           point.position.y - flick.contentY + findPanel.y + findPanel.height)
                        }

                        onSelectedTextChanged: {
                            if (edit.selectedText.length === 0 && toolbar.opened && !toolbar.firstBuild)
                                toolbar.close();
                            toolbar.firstBuild = false;
                        }
                    }
                }
            }
        }
    }

    // The selection toolbar.
    Popup {
        id: toolbar

        property var entries: []
        property bool firstBuild: true

        objectName: "selectionToolbar"
        padding: 4
        onClosed: toolbar.firstBuild = true

        background: Rectangle {
            radius: 8
            color: Theme.surfaceContainerHigh
            border.color: Theme.outlineVariant
        }

        contentItem: Row {
            spacing: 2

            Repeater {
                model: toolbar.entries

                Button {
                    required property string modelData

                    objectName: "toolbar_" + modelData
                    flat: true
                    text: L10n.revision >= 0 ? L10n.tr(modelData) : modelData
                    onClicked: {
                        if (modelData === "copy")
                            edit.copy();
                        else if (modelData === "paste")
                            edit.paste();
                        else if (modelData === "cut")
                            edit.cut();
                        else if (modelData === "selectAll")
                            edit.selectAll();
                        toolbar.close();
                    }
                }
            }
        }
    }

    // The loading cover while the text is still being made.
    Rectangle {
        objectName: "loadingCover"
        anchors.fill: parent
        anchors.topMargin: 56
        color: Theme.surface
        opacity: root.session !== null && root.session.loading ? 1 : 0
        visible: opacity > 0

        Behavior on opacity {
            NumberAnimation {
                duration: 250
            }
        }

        CommonCircleLoading {
            anchors.centerIn: parent
            width: 200
            height: 200
        }

        MouseArea {
            anchors.fill: parent
        }
    }
}
