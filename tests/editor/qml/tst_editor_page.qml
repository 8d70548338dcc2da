import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Widgets
import Brisel.Pages.Editor

Item {
    id: testRoot

    width: 900
    height: 700

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
    }

    Component {
        id: editable

        EditorPage {
            id: editablePage

            property var saves: []

            session: EditorSession {
                title: "script"
                language: "javascript"
                content: "const a = 1;"
                readOnly: false
                titleEditable: true
                allowImport: true
                onSaveRequested: (title, text) => editablePage.saves = editablePage.saves.concat([title + "|" + text])
            }
        }
    }

    Component {
        id: readOnly

        EditorPage {
            session: EditorSession {
                title: "preview"
                content: "mixed-port: 7890\nproxies:\n  - name: a\n    port: 443\n"
                readOnly: true
                allowImport: true
            }
        }
    }

    // An editable page whose text is still being made.
    Component {
        id: loading

        EditorPage {
            session: EditorSession {
                title: "config.yaml"
                content: undefined
                readOnly: false
            }
        }
    }

    // An editable page over a text laid out line by line as it shows.
    Component {
        id: large

        EditorPage {
            session: EditorSession {
                title: "large"
                language: "yaml"
                content: tc.largeText(6000)
                readOnly: false
            }
        }
    }

    TestCase {
        id: tc

        name: "EditorPage"
        when: windowShown

        property Item page: null
        property int opened: 0

        function init() {
            host.navigator.replaceAll("widgets/gallery", {});
            tryVerify(() => host.navigator.depth === 1);
            tryVerify(() => !host.busy);
        }

        function open(component) {
            const name = "page" + (++tc.opened);
            host.navigator.pushComponent(component, {objectName: name});
            tryVerify(() => findChild(host, name) !== null && host.navigator.depth === 2);
            tc.page = findChild(host, name);
            tryVerify(() => !host.busy);
            waitForRendering(tc.page);
            return tc.page;
        }

        function largeText(lines) {
            const out = [];
            for (let i = 0; out.length < lines; ++i)
                out.push("rule-" + i + ":", "  name: \"proxy " + i + "\"", "  script: |", "    text " + i);
            return out.slice(0, lines).join("\n");
        }

        function child(name) {
            return findChild(tc.page, name);
        }

        function test_readOnlyRejectsTypingAndOffersNoSave() {
            const page = tc.open(readOnly);
            const edit = tc.child("editorText");
            compare(tc.child("editorSave").visible, false);
            compare(page.pageState.menuEntries.map(e => e.key), ["search", "undo", "redo"]);
            const before = edit.text;
            edit.forceActiveFocus();
            keyClick(Qt.Key_Q);
            compare(edit.text, before);
            compare(page.pageState.toolbarEntries(3, 3, edit.length), []);
        }

        // The text is only as wide and high as it needs; a press beside a
        // line or below the last one still places the caret there.
        function test_pressBesideTheTextPlacesTheCaret() {
            tc.open(editable);
            const edit = tc.child("editorText");
            const flick = tc.child("editorFlick");
            // The line ends well before the press.
            verify(edit.x + edit.positionToRectangle(edit.length).x < flick.width - 40);
            const line = edit.positionToRectangle(0);
            mouseClick(flick, flick.width - 20, line.y + line.height / 2);
            tryCompare(edit, "activeFocus", true);
            compare(edit.cursorPosition, edit.length);
            edit.cursorPosition = 0;
            mouseClick(flick, 10, flick.height - 40);
            compare(edit.cursorPosition, edit.length);
        }

        // Keystrokes keep the text's width (a new width lays the whole
        // document out again); a long line widens the scrolling, and the
        // caret at its end is scrolled into view.
        function test_typingKeepsTheTextsWidthAndALongLineWidensTheScroll() {
            tc.open(editable);
            const edit = tc.child("editorText");
            const flick = tc.child("editorFlick");
            const width = edit.width;
            verify(width >= flick.width - edit.x);
            compare(flick.contentWidth, flick.width);
            edit.forceActiveFocus();
            edit.cursorPosition = edit.length;
            keyClick(Qt.Key_Return);
            keyClick(Qt.Key_X);
            keyClick(Qt.Key_Backspace);
            compare(edit.width, width);
            compare(flick.contentWidth, flick.width);
            for (let i = 0; i < 200; ++i)
                keyClick(Qt.Key_Y);
            const end = edit.positionToRectangle(edit.length);
            tryVerify(() => flick.contentWidth >= edit.x + end.x);
            verify(flick.contentWidth > flick.width * 1.5);
            verify(edit.width >= flick.contentWidth - edit.x - 16);
            tryVerify(() => flick.contentX > 0 && edit.x + end.x <= flick.contentX + flick.width);
        }

        function test_saveFollowsTypingAndCtrlS() {
            const page = tc.open(editable);
            const edit = tc.child("editorText");
            const save = tc.child("editorSave");
            compare(save.visible, true);
            compare(save.enabled, false);
            edit.forceActiveFocus();
            edit.cursorPosition = edit.length;
            // Nothing changed: Ctrl+S saves nothing.
            keySequence("Ctrl+S");
            compare(page.saves, []);
            keyClick(Qt.Key_B);
            tryCompare(save, "enabled", true);
            keyClick(Qt.Key_Backspace);
            tryCompare(save, "enabled", false);
            keyClick(Qt.Key_C);
            tryCompare(save, "enabled", true);
            keySequence("Ctrl+S");
            compare(page.saves, ["script|const a = 1;c"]);
            keySequence("Ctrl+Z");
            tryCompare(edit, "text", "const a = 1;");
            keySequence("Ctrl+Shift+Z");
            tryCompare(edit, "text", "const a = 1;c");
        }

        function test_titleLimit() {
            tc.open(editable);
            const title = tc.child("editorTitle");
            compare(title.enabled, true);
            compare(title.maximumLength, 20);
            title.forceActiveFocus();
            title.selectAll();
            keySequence("Ctrl+A");
            for (let i = 0; i < 25; ++i)
                keyClick(Qt.Key_A);
            compare(title.text.length, 20);
        }

        // Tab types a tab in the text; Shift+Tab, Ctrl+Shift+Tab and Ctrl+Tab
        // leave it, so the keyboard alone reaches every control.
        function test_tabKeysInTheText() {
            tc.open(editable);
            const edit = tc.child("editorText");
            const title = tc.child("editorTitle");
            tryVerify(() => edit.activeFocus, 5000, "the text has the focus first");
            edit.cursorPosition = 0;
            keyClick(Qt.Key_Tab);
            compare(edit.text, "\tconst a = 1;");
            verify(edit.activeFocus);
            // Back to the bar's last control, on to the page's first.
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            tryVerify(() => tc.child("editorMore").activeFocus, 5000, "Shift+Tab leaves the text");
            edit.forceActiveFocus();
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier | Qt.ControlModifier);
            tryVerify(() => tc.child("editorMore").activeFocus, 5000, "Ctrl+Shift+Tab leaves the text");
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            tryVerify(() => title.activeFocus, 5000, "on back to the title");
            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_Tab);
            tryVerify(() => edit.activeFocus, 5000, "Tab from the title through the bar into the text");
            edit.forceActiveFocus();
            keyClick(Qt.Key_Tab, Qt.ControlModifier);
            tryVerify(() => tc.child("editorBack").activeFocus, 5000, "Ctrl+Tab leaves the text");
            compare(edit.text, "\tconst a = 1;");
        }

        function test_findByKeyboardAndEscapeOrder() {
            const page = tc.open(readOnly);
            const panel = tc.child("findPanel");
            compare(panel.visible, false);
            tc.child("editorText").forceActiveFocus();
            keySequence("Ctrl+F");
            tryCompare(panel, "visible", true);
            const field = tc.child("findField");
            tryVerify(() => field.activeFocus);
            keyClick(Qt.Key_Q);
            compare(tc.child("findCounter").text, "none");
            compare(tc.child("findNext").enabled, false);
            compare(tc.child("findPrevious").enabled, false);
            keyClick(Qt.Key_Return);
            compare(page.document.find.current, -1);
            keyClick(Qt.Key_Backspace);
            keyClick(Qt.Key_P);
            keyClick(Qt.Key_O);
            keyClick(Qt.Key_R);
            keyClick(Qt.Key_T);
            tryCompare(tc.child("findCounter"), "text", "1/2");
            keyClick(Qt.Key_Return);
            compare(tc.child("findCounter").text, "2/2");
            verify(field.activeFocus);
            // Escape: the find first, then the page.
            keyClick(Qt.Key_Escape);
            tryCompare(panel, "visible", false);
            compare(host.navigator.depth, 2);
            keyClick(Qt.Key_Escape);
            tryCompare(host.navigator, "depth", 1);
        }

        // The cover lies over the empty editor until the text arrives, then
        // fades; the arrived text is no step of the history.
        function test_coverFadesWhenTheContentArrives() {
            const page = tc.open(loading);
            const cover = tc.child("loadingCover");
            const edit = tc.child("editorText");
            compare(cover.visible, true);
            compare(cover.opacity, 1);
            compare(edit.text, "");
            const seen = [];
            const record = () => seen.push(cover.opacity);
            cover.opacityChanged.connect(record);
            const text = "mixed-port: 7890\nmode: rule\n";
            page.session.content = text;
            console.log("AFTERSET", edit.cursorPosition, page.document.loading);
            compare(edit.text, text);
            tryCompare(cover, "visible", false);
            cover.opacityChanged.disconnect(record);
            compare(cover.opacity, 0);
            verify(seen.some(o => o > 0 && o < 1), "faded through " + seen);

            compare(page.document.canUndo, false);
            compare(page.pageState.menuEntries[1].key, "undo");
            compare(page.pageState.menuEntries[1].enabled, false);
            compare(tc.child("editorSave").enabled, false);
            edit.forceActiveFocus();
            keySequence("Ctrl+Z");
            compare(edit.text, text);
            // Typing is one step, and undo brings back the arrived text.
            edit.cursorPosition = edit.length;
            keyClick(Qt.Key_X);
            tryCompare(tc.child("editorSave"), "enabled", true);
            keySequence("Ctrl+Z");
            tryCompare(edit, "text", text);
            compare(page.document.canUndo, false);
        }

        function test_mouseSelectionOffersTheToolbar() {
            const page = tc.open(readOnly);
            const edit = tc.child("editorText");
            const toolbar = findChild(page, "selectionToolbar");
            const line = edit.positionToRectangle(0);
            mousePress(edit, line.x + 2, line.y + line.height / 2);
            mouseMove(edit, line.x + 40, line.y + line.height / 2);
            mouseMove(edit, line.x + 80, line.y + line.height / 2);
            mouseRelease(edit, line.x + 80, line.y + line.height / 2);
            verify(edit.selectedText.length > 0);
            tryCompare(toolbar, "opened", true);
            compare(toolbar.entries, ["copy", "selectAll"]);
            const selectAll = findChild(toolbar.contentItem, "toolbar_selectAll");
            mouseClick(selectAll);
            tryCompare(toolbar, "opened", false);
            compare(edit.selectedText.length, edit.length);
        }

        function test_foldingHidesTheMappingsLines() {
            const page = tc.open(readOnly);
            verify(page.document.canFold(1));
            page.document.toggleFold(1);
            tryVerify(() => tc.child("editorGutter").paintedLines.indexOf(3) === -1);
            page.document.toggleFold(1);
            tryVerify(() => tc.child("editorGutter").paintedLines.indexOf(3) !== -1);
        }

        // A very large text arrives: its first screens show at once and
        // take keys while the rest goes in; the caret and the view stay at
        // the top meanwhile, and what is typed is kept with the rest.
        function test_aVeryLargeTextGoesInByParts() {
            const page = tc.open(loading);
            const edit = tc.child("editorText");
            const flick = tc.child("editorFlick");
            const text = tc.largeText(50000);
            page.session.content = text;
            verify(page.document.loading);
            compare(page.document.lineCount, 50000);
            compare(edit.cursorPosition, 0);
            compare(page.pageState.saveEnabled, false);
            edit.forceActiveFocus();
            keyClick(Qt.Key_Q);
            verify(edit.text.startsWith("qrule-0:"));
            verify(page.document.loading, "typed while the rest goes in");
            compare(page.pageState.saveEnabled, true);

            tryVerify(() => !page.document.loading, 60000);
            compare(edit.length, text.length + 1);
            compare(edit.text.slice(-20), text.slice(-20));
            compare(flick.contentY, 0);
            compare(edit.cursorPosition, 1);
            compare(page.pageState.saveEnabled, true);
            keyClick(Qt.Key_Backspace);
            tryCompare(page.pageState, "saveEnabled", false);
            compare(page.document.canUndo, true);
        }

        // A text past the line layout's cut-over scrolls, folds, finds,
        // takes keys and undoes them like a small one.
        function test_largeTextScrollsFoldsFindsAndTypes() {
            const page = tc.open(large);
            const edit = tc.child("editorText");
            const flick = tc.child("editorFlick");
            const gutter = tc.child("editorGutter");
            compare(page.document.lineCount, 6000);
            tryVerify(() => gutter.paintedLines.length > 5 && gutter.paintedLines[0] === 1);
            flick.contentY = flick.contentHeight / 2;
            tryVerify(() => gutter.paintedLines.length > 5 && gutter.paintedLines[0] > 2500);
            const first = gutter.paintedLines[0];
            const top = edit.positionToRectangle(edit.positionAt(0, flick.contentY + 1));
            verify(top.y <= flick.contentY + 1 && top.y + top.height > flick.contentY, "lines sit where hits find them");

            // Folding a mapping in view hides its lines, also in the gutter.
            let fold = first;
            while (!page.document.canFold(fold - 1))
                ++fold;
            page.document.toggleFold(fold - 1);
            tryVerify(() => gutter.paintedLines.indexOf(fold + 1) === -1);
            page.document.toggleFold(fold - 1);
            tryVerify(() => gutter.paintedLines.indexOf(fold + 1) !== -1);

            // Find reaches the last lines and scrolls there.
            page.openFind();
            page.document.find.query = "rule-1499:";
            tryCompare(tc.child("findCounter"), "text", "1/1");
            tryVerify(() => {
                const match = edit.positionToRectangle(page.document.find.currentStart);
                return match.y >= flick.contentY && match.y + match.height <= flick.contentY + flick.height;
            });
            verify(edit.positionToRectangle(page.document.find.currentStart).y > flick.contentHeight * 0.9);
            keyClick(Qt.Key_Escape);

            // Keys at the end, undone.
            edit.forceActiveFocus();
            edit.cursorPosition = edit.length;
            keyClick(Qt.Key_Return);
            keyClick(Qt.Key_Q);
            tryVerify(() => edit.text.endsWith("\nq"));
            compare(page.document.lineCount, 6001);
            tryVerify(() => gutter.paintedLines.indexOf(6001) !== -1);
            keySequence("Ctrl+Z");
            tryVerify(() => !edit.text.endsWith("q"));
        }
    }
}
