import QtQuick
import QtTest
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

Item {
    id: testRoot

    width: 500
    height: 700

    Component {
        id: paletteComponent

        ColorPalette {
            width: 300
        }
    }

    Component {
        id: usageComponent

        SubscriptionInfoView {
            width: 300
        }
    }

    Component {
        id: tickSlider

        CommonSlider {
            width: 400
            y: 100
            from: 0
            to: 10
            stepSize: 1
            value: 4
            ticks: true
            secondaryValue: 7
        }
    }

    Component {
        id: boxComponent

        ColorSchemeBox {
            width: 88
        }
    }

    TestCase {
        name: "Colors"
        when: windowShown

        function test_tilesMarkingAndTap() {
            const p = createTemporaryObject(paletteComponent, testRoot, {color: "#6F6A99"});
            verify(p);
            const hue = p.picker.hue;
            const tile = findChild(p, "tone50");
            verify(tile);
            tryVerify(() => tile.x > 0);
            waitForRendering(p);
            // 300 px: seven tiles of 36 px a row.
            compare(tile.width, 36);
            mouseClick(tile);
            compare(p.picker.tone, 50);
            compare(p.picker.hue, hue);
            compare(p.picker.tiles.filter(t => t.marked).map(t => t.tone), [50]);
            verify(findChild(findChild(p, "tone50"), "toneMark").visible);
            // Labels: white up to 50, black above.
            compare(p.picker.tiles[5].labelColor, Qt.color("white"));
            compare(p.picker.tiles[6].labelColor, Qt.color("black"));
        }

        function test_slidersTakeArrowKeys() {
            const p = createTemporaryObject(paletteComponent, testRoot, {color: "#03A9F4"});
            const hue = findChild(p, "hueSlider");
            const before = p.picker.hue;
            const colourBefore = String(p.color);
            waitForRendering(p);
            hue.forceActiveFocus();
            verify(hue.activeFocus);
            keyClick(Qt.Key_Right);
            verify(Math.abs(p.picker.hue - before) >= 0.5);
            verify(String(p.color) !== colourBefore);
        }

        function test_discreteSliderTicksAndValueIndicator() {
            const s = createTemporaryObject(tickSlider, testRoot);
            waitForRendering(s);
            compare(s.tickCount, 11);
            compare(findChild(s, "tick1").color, Theme.onPrimary);
            compare(findChild(s, "tick9").color, Theme.onSecondaryContainer);
            compare(findChild(s, "tick1").radius, 2);
            verify(!findChild(s, "tick4").visible);  // under the thumb's gap
            const secondary = findChild(s, "secondaryTrack");
            verify(secondary.visible);
            compare(secondary.color, Theme.opacity(Theme.primary, 0.54));
            // The indicator shows the value while the thumb is dragged.
            const indicator = findChild(s, "valueIndicator");
            verify(!indicator.visible);
            const thumb = findChild(s, "sliderThumb");
            const cx = thumb.x + thumb.width / 2;
            mousePress(s, cx, s.height / 2);
            tryVerify(() => indicator.visible);
            compare(findChild(s, "valueIndicatorText").text, "4");
            compare(indicator.color, Theme.inverseSurface);
            compare(findChild(s, "valueIndicatorText").color, Theme.onInverseSurface);
            mouseMove(s, s.width * 0.8, s.height / 2);
            tryCompare(s, "value", 8);
            compare(findChild(s, "valueIndicatorText").text, "8");
            mouseRelease(s, s.width * 0.8, s.height / 2);
            tryVerify(() => !indicator.visible);
            // A continuous slider shows no ticks and no indicator by default.
            s.ticks = false;
            compare(s.tickCount, 0);
            mousePress(s, s.width / 2, s.height / 2);
            verify(!indicator.visible);
            mouseRelease(s, s.width / 2, s.height / 2);
        }

        function test_chromaThumbAtTheEndForChromaOutOfRange() {
            const p = createTemporaryObject(paletteComponent, testRoot, {color: "#FF00FF"});
            const chroma = findChild(p, "chromaSlider");
            verify(p.picker.chroma > 0);
            compare(chroma.value, Math.min(150, p.picker.chroma));
        }

        function test_subscriptionUsage() {
            const half = createTemporaryObject(usageComponent, testRoot, {subscriptionInfo: {upload: 1073741824, download: 1073741824, total: 4294967296, expire: 0}});
            compare(findChild(half, "usageFill").width, 150);
            compare(half.text, "2GB / 4GB · " + L10n.tr("infiniteTime"));
            const beyond = createTemporaryObject(usageComponent, testRoot, {subscriptionInfo: {upload: 4294967296, download: 2147483648, total: 4294967296, expire: 0}});
            compare(findChild(beyond, "usageFill").width, 300);
            compare(beyond.text.indexOf("6GB / 4GB"), 0);
            const none = createTemporaryObject(usageComponent, testRoot, {subscriptionInfo: null});
            compare(none.implicitHeight, 0);
            const noTotal = createTemporaryObject(usageComponent, testRoot, {subscriptionInfo: {upload: 1, download: 1, total: 0, expire: 0}});
            compare(noTotal.implicitHeight, 0);
        }

        function test_schemeBoxWithAndWithoutColourAndSelected() {
            const system = createTemporaryObject(boxComponent, testRoot);
            verify(findChild(system, "systemColorMark").visible);
            const coloured = createTemporaryObject(boxComponent, testRoot, {primaryColor: "#795548", isSelected: true});
            verify(!findChild(coloured, "systemColorMark").visible);
            compare(coloured.height, 88);
            const swatch = findChild(coloured, "schemeSwatch");
            compare(swatch.width, 72);
            tryCompare(swatch, "implicitHeight", 72);
        }
    }
}
