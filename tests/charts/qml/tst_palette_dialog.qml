import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Widgets

Item {
    id: testRoot

    width: 800
    height: 900

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
    }

    Component {
        id: paletteDialog

        PaletteDialog {}
    }

    TestCase {
        id: tc

        name: "PaletteDialog"
        when: windowShown

        property var results: []

        function test_confirmReturnsThePickedColour() {
            host.dialogs.dialog(paletteDialog, {color: "#03A9F4"}).then(v => tc.results = tc.results.concat([v === undefined ? "none" : String(v)]));
            tryVerify(() => host.dialogs.active);
            tryVerify(() => findChild(host, "paletteDialog") !== null, 3000, "dialog");
            tryVerify(() => findChild(host, "toneGrid") !== null, 3000, "grid");
            const grid = findChild(host, "toneGrid");
            tryVerify(() => findChild(grid, "tone50") !== null, 3000, "tile");
            const tile = findChild(grid, "tone50");
            tryVerify(() => tile.x > 0);
            waitForRendering(tile);
            mouseClick(tile);
            const confirm = findChild(host, "paletteConfirm");
            waitForRendering(confirm);
            mouseClick(confirm);
            tryVerify(() => tc.results.length === 1);
            verify(tc.results[0] !== "none");
            verify(tc.results[0] !== "#03a9f4");
        }
    }
}
