import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Features.Overwrite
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
        }

        function cleanup() {
            while (host.dialogs.pending > 0)
                host.dialogs.finish(undefined);
            const sheet = findChild(Overlay.overlay, "nestedEditorSheet");
            if (sheet)
                sheet.destroy();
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
            verify(findChild(form, "ruleContentRow").visible);
            verify(findChild(form, "ruleTargetRow").visible);
            verify(!findChild(form, "noResolveRow").visible);
            verify(findChild(form, "ruleDeleteRow").visible);

            // The type page, then MATCH: only type and target remain.
            mouseClick(findChild(form, "ruleTypeRow"));
            const choices = overlay("ruleChoiceList");
            tryCompare(choices, "count", 33);
            choices.positionViewAtEnd();
            waitForRendering(choices);
            let match = null;
            tryVerify(() => {
                for (let i = 0; i < choices.contentItem.children.length; ++i) {
                    const slot = choices.contentItem.children[i];
                    if (slot.item && slot.title === "MATCH")
                        match = slot.item;
                }
                return match !== null;
            });
            mouseClick(match);
            tryVerify(() => !findChild(form, "ruleContentRow").visible);
            verify(findChild(form, "ruleTargetRow").visible);

            // A tap outside while the form alone shows: leaving a changed rule
            // asks to save; Cancel discards and closes.
            const barrier = overlay("nestedSheetBarrier");
            mouseClick(barrier, 10, 10);
            answerDialog(false);
            tryVerify(() => findChild(Overlay.overlay, "nestedEditorSheet") === null, 5000);
            compare(list.rules.get(0, "action"), "DOMAIN");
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
