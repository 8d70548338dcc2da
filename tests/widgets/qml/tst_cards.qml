import QtQuick
import QtTest
import Brisel.Theme
import Brisel.Widgets

Item {
    id: top

    width: 600
    height: 400

    Column {
        spacing: 8

        CommonCard {
            id: plain

            width: 200
            height: 60
            pressable: true
        }

        CommonCard {
            id: still

            width: 200
            height: 60
        }

        CommonCard {
            id: selectable

            width: 200
            height: 60
            pressable: true
            infoLabel: "Header"
            selectView: Component {
                SelectIcon {
                    objectName: "mark"
                }
            }
        }

        TooltipText {
            id: shortText

            width: 300
            text: "fits"
        }

        TooltipText {
            id: longText

            width: 60
            text: "a text far too long to fit in sixty pixels"
        }

        EmojiText {
            id: emoji

            plainText: "a😀b"
        }
    }

    TestCase {
        name: "Cards"
        when: windowShown

        function test_borderFollowsHoverOnAPressableCardOnly() {
            mouseMove(top, 500, 380);
            tryCompare(plain.look, "active", false);
            compare(plain.look.borderColor, Theme.surfaceContainerHighest);
            mouseMove(plain, 100, 30);
            tryCompare(plain.look, "active", true);
            compare(plain.look.borderColor, Theme.opacity(Theme.primary, 0.6));
            mouseMove(still, 100, 30);
            compare(still.look.active, false);
            compare(still.look.borderColor, Theme.surfaceContainerHighest);
        }

        function test_pressOnlyWhenPressable() {
            let tapped = 0;
            const count = () => tapped += 1;
            plain.tapped.connect(count);
            still.tapped.connect(count);
            mouseClick(plain);
            mouseClick(still);
            compare(tapped, 1);
            plain.forceActiveFocus();
            keyClick(Qt.Key_Space);
            compare(tapped, 2);
        }

        function test_selectViewOnlyWhileSelected() {
            verify(findChild(selectable, "mark") === null);
            selectable.isSelected = true;
            tryVerify(() => findChild(selectable, "mark") !== null);
            selectable.isSelected = false;
            tryVerify(() => findChild(selectable, "mark") === null);
            verify(findChild(selectable, "cardHeader").visible);
        }

        function test_tooltipOnlyWhenCut() {
            verify(!shortText.showsTooltip);
            verify(longText.showsTooltip);
            const tip = findChild(longText, "tooltip");
            mousePress(longText, 10, 5);
            tryVerify(() => tip.visible, 3000);
            mouseRelease(longText, 10, 5);
        }

        function test_emojiSpans() {
            const spans = TextTools.emojiSpans("a😀b");
            compare(spans.length, 3);
            compare(spans[1].emoji, true);
            verify(emoji.text.indexOf("Twemoji") > 0);
        }
    }
}
