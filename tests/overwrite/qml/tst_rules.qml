import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Features.Overwrite
import Brisel.Store
import Brisel.Widgets

// The rule editors over the seeded profile: its custom rules (DOMAIN,
// RULE_SET, SUB_RULE, GEOSITE, MATCH), global and added rules.
Item {
    id: testRoot

    width: 1000
    height: 700

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
        broker: Store.dialogs
    }

    TestCase {
        id: tc

        name: "RuleEditors"
        when: windowShown

        function page(name) {
            host.navigator.replaceAll(name, {});
            let found = null;
            tryVerify(() => (found = findChild(host, "ruleList")) !== null && found.count > 0, 5000);
            waitForRendering(found);
            return found;
        }

        function overlay(name) {
            let found = null;
            tryVerify(() => (found = findChild(Overlay.overlay, name)) !== null && found.visible, 5000);
            return found;
        }

        function answerDialog(value) {
            tryVerify(() => host.dialogs.active, 5000);
            host.dialogs.finish(value);
            tryVerify(() => !host.dialogs.active);
            // Its popup has gone (its barrier takes presses while it fades).
            const popup = findChild(host, "dialogPopup");
            tryVerify(() => !popup || !popup.visible);
        }

        property real wide: 0

        function cleanup() {
            if (tc.wide > 0) {
                testRoot.Window.window.width = tc.wide;
                tc.wide = 0;
            }
            while (host.dialogs.pending > 0)
                host.dialogs.finish(undefined);
            const sheet = findChild(Overlay.overlay, "nestedEditorSheet");
            if (sheet)
                sheet.destroy();
            // The dialog's popup has gone (its barrier takes presses while
            // it fades).
            tryVerify(() => !host.dialogs.active);
            const popup = findChild(host, "dialogPopup");
            tryVerify(() => !popup || !popup.visible);
        }

        function test_keyboardReorderWritesTheOrder() {
            const list = page("overwrite/custom_rules");
            const rules = list.rules;
            const first = rules.get(0, "content");
            list.forceActiveFocus();
            list.currentIndex = 0;
            keyClick(Qt.Key_Down, Qt.ControlModifier);
            tryCompare(rules, "count", 5);
            tryVerify(() => rules.get(1, "content") === first);
            keyClick(Qt.Key_Up, Qt.ControlModifier);
            tryVerify(() => rules.get(0, "content") === first);
        }

        function test_selectionAndBack() {
            const list = page("overwrite/custom_rules");
            const rules = list.rules;
            const check = findChild(list.itemAtIndex(1), "ruleCheck");
            mouseClick(check);
            tryCompare(rules, "selecting", true);
            const layer = findChild(host, "selectionLayer");
            tryVerify(() => layer.registered);
            // Plain presses now toggle.
            mouseClick(list.itemAtIndex(2));
            tryCompare(rules, "selectedCount", 2);
            host.navigator.back();
            tryCompare(rules, "selecting", false);
        }

        function test_editorByEvents() {
            const list = page("overwrite/custom_rules");
            mouseClick(list.itemAtIndex(0));
            const form = overlay("addOrEditRuleView");
            waitForRendering(form);

            // DOMAIN,example.com,DIRECT: the content and target rows.
            const contentRow = findChild(form, "ruleContentRow");
            const targetRow = findChild(form, "ruleTargetRow");
            verify(contentRow.visible);
            verify(targetRow.visible);
            verify(!findChild(form, "noResolveRow").visible);
            verify(findChild(form, "ruleDeleteRow").visible);

            // The type page, then IP_CIDR: the parameter switches appear.
            const noResolveRow = findChild(form, "noResolveRow");
            mouseClick(findChild(form, "ruleTypeRow"));
            const choices = overlay("ruleChoiceList");
            tryCompare(choices, "count", 33);
            const stack = findChild(Overlay.overlay, "nestedSheetStack");
            tryVerify(() => !stack.busy, 5000);
            let choice = null;
            tryVerify(() => {
                for (let i = 0; i < choices.contentItem.children.length; ++i) {
                    const slot = choices.contentItem.children[i];
                    if (slot.item && slot.title === "IP_CIDR")
                        choice = slot.item;
                }
                return choice !== null;
            }, 5000);
            waitForRendering(choices);
            mouseClick(choice);
            tryCompare(form.session, "action", "IP_CIDR");
            // Back on the form, the content kept.
            tryVerify(() => !stack.busy && noResolveRow.visible && contentRow.visible, 5000);
            compare(form.session.content, "example.com");

            // A tap outside while the form alone shows: leaving a changed rule
            // asks to save; Cancel discards and closes.
            const barrier = overlay("nestedSheetBarrier");
            mouseClick(barrier, 10, 10);
            answerDialog(false);
            tryVerify(() => findChild(Overlay.overlay, "nestedSheetPanel") === null, 5000);
            compare(list.rules.get(0, "action"), "DOMAIN");
        }

        // The bottom sheet of a narrow window: a tap outside while a choice
        // page is open asks first; Cancel keeps both the page and the sheet,
        // Confirm leaves (an unchanged rule closes without a question).
        function test_bottomSheetTapOutsideWithAChoicePage() {
            const window = testRoot.Window.window;
            tc.wide = window.width;
            window.width = 400;
            tryCompare(Overlay.overlay, "width", 400);
            const list = page("overwrite/custom_rules");
            mouseClick(list.itemAtIndex(1));
            const form = overlay("addOrEditRuleView");
            const panel = overlay("nestedSheetPanel");
            tryVerify(() => panel.y > 0 && panel.width === 400, 5000);
            // The sheet has grown to its form's height.
            tryVerify(() => Math.abs(panel.height - Math.min(form.implicitHeight, window.height * 0.6)) < 1, 5000);
            waitForRendering(form);
            // The form takes at most 60 % of the window's height.
            verify(panel.height <= window.height * 0.6 + 1);
            mouseClick(findChild(form, "ruleSetRow"));
            const stack = findChild(Overlay.overlay, "nestedSheetStack");
            tryCompare(stack, "depth", 2);
            tryVerify(() => !stack.busy, 5000);

            const barrier = overlay("nestedSheetBarrier");
            mouseClick(barrier, 10, 10);
            answerDialog(false);
            compare(stack.depth, 2);
            verify(findChild(Overlay.overlay, "nestedSheetPanel") !== null);

            mouseClick(barrier, 10, 10);
            answerDialog(true);
            tryVerify(() => findChild(Overlay.overlay, "nestedSheetPanel") === null, 5000);
        }

        // Return opens the focused rule, Return on a row opens its choice
        // page and picks the focused value, Escape goes back and leaves.
        function test_editorByKeyboard() {
            const list = page("overwrite/custom_rules");
            list.forceActiveFocus();
            list.currentIndex = 0;
            keyClick(Qt.Key_Return);
            const form = overlay("addOrEditRuleView");
            waitForRendering(form);
            const stack = findChild(Overlay.overlay, "nestedSheetStack");
            tryVerify(() => !stack.busy, 5000);

            findChild(form, "ruleTargetRow").forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryCompare(stack, "depth", 2);
            tryVerify(() => !stack.busy, 5000);
            const choices = findChild(stack.currentItem, "ruleChoiceList");
            let reject = null;
            tryVerify(() => {
                for (let i = 0; i < choices.contentItem.children.length; ++i) {
                    const slot = choices.contentItem.children[i];
                    if (slot.item && slot.title === "REJECT")
                        reject = slot.item;
                }
                return reject !== null;
            }, 5000);
            reject.forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryCompare(form.session, "ruleTarget", "REJECT");
            tryCompare(stack, "depth", 1);
            tryVerify(() => !stack.busy, 5000);

            // Escape with a changed rule asks; Confirm saves and closes.
            findChild(form, "ruleTypeRow").forceActiveFocus();
            keyClick(Qt.Key_Escape);
            answerDialog(true);
            tryVerify(() => findChild(Overlay.overlay, "nestedSheetPanel") === null, 5000);
            tryVerify(() => list.rules.get(0, "target") === "REJECT", 5000);
        }

        function test_dialogByKeyboard() {
            host.navigator.replaceAll("views/added_rules", {});
            let list = null;
            tryVerify(() => (list = findChild(host, "ruleList")) !== null && list.count > 0, 5000);
            const before = list.count;
            mouseClick(findChild(host, "rulesAdd"));
            const dialog = overlay("addOrEditRuleDialog");
            waitForRendering(dialog);
            // Return in the empty content field refuses it.
            const area = findChild(findChild(dialog, "ruleContentField"), "dialogTextArea");
            area.forceActiveFocus();
            keyClick(Qt.Key_Return);
            verify(findChild(Overlay.overlay, "addOrEditRuleDialog") !== null);
            for (const c of "keyboard.example")
                keyClick(c);
            keyClick(Qt.Key_Return);
            tryCompare(list, "count", before + 1);
            compare(list.model.get(0, "content"), "keyboard.example");
        }
    }
}
