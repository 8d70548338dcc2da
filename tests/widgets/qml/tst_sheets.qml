import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Widgets

Item {
    id: top

    width: 800
    height: 600

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
    }

    Component {
        id: withAction

        AdaptiveSheetScaffold {
            objectName: "withAction"
            title: "With action"
            implicitWidth: 300
            implicitHeight: 300
            actions: [{icon: "delete", onPressed: function () {}}]
        }
    }

    Component {
        id: floating

        AdaptiveSheetScaffold {
            objectName: "floating"
            title: "Floating"
            floatingHeader: true
            implicitHeight: 400
            scrollTarget: flick

            Flickable {
                id: flick

                objectName: "floatingFlick"
                width: parent.width
                height: 400
                contentHeight: 2000
            }
        }
    }

    // A sheet whose content may veto leaving (a pending edit, say).
    Component {
        id: guarded

        AdaptiveSheetScaffold {
            objectName: "guarded"
            title: "Guarded"
            implicitWidth: 300
            implicitHeight: 300

            CommonPopScope {
                onPop: () => {
                    tc.asked += 1;
                    return tc.mayLeave;
                }
            }
        }
    }

    // A sheet with something typed into it, kept while it is put aside.
    Component {
        id: typed

        AdaptiveSheetScaffold {
            objectName: "typed"
            title: "Typed"
            implicitWidth: 300
            implicitHeight: 300

            TextField {
                objectName: "typedField"
                width: 200
                focus: true
            }
        }
    }

    TestCase {
        id: tc

        name: "Sheets"
        when: windowShown

        property var result: "unset"
        property int asked: 0
        property bool mayLeave: false

        function init() {
            top.width = 800;
            host.navigator.replaceAll("widgets/gallery", {});
            tryVerify(() => host.navigator.depth === 1);
            tc.result = "unset";
        }

        function cleanup() {
            // Whatever is still open goes.
            let popup;
            while ((popup = findChild(host, "sideSheet")) !== null || (popup = findChild(host, "bottomSheet")) !== null) {
                popup.close();
                tryVerify(() => !popup.visible);
                wait(0);
            }
            tryCompare(host.sheets, "openCount", 0);
        }

        // Sheet contents live in the window's overlay.
        function inSheets(name) {
            return findChild(Overlay.overlay, name);
        }

        function open(content, options) {
            host.sheets.sheet(content, {}, options || {}).then(value => tc.result = value);
        }

        function test_choiceAroundTheBreakpoint_data() {
            return [{tag: "600", width: 600, kind: "bottomSheet"}, {tag: "601", width: 601, kind: "sideSheet"}];
        }

        function test_choiceAroundTheBreakpoint(data) {
            top.width = data.width;
            open("widgets/gallery_sheet");
            tryVerify(() => findChild(host, data.kind) !== null);
            const sheet = findChild(host, data.kind);
            tryVerify(() => sheet.opened);
            if (data.kind === "sideSheet")
                verify(sheet.width <= 360);
        }

        function test_forceFullPushesAPage() {
            host.sheets.extend("widgets/gallery_sheet", {}, {forceFull: true});
            tryCompare(host.navigator, "depth", 2);
            compare(host.sheets.openCount, 0);
        }

        function test_blurFollowsTheRequest_data() {
            return [{tag: "blur", blur: true}, {tag: "sharp", blur: false}];
        }

        function test_blurFollowsTheRequest(data) {
            host.sheets.extend("widgets/gallery_sheet", {}, {blur: data.blur});
            tryVerify(() => findChild(host, "sideSheet") !== null);
            const sheet = findChild(host, "sideSheet");
            tryVerify(() => sheet.opened);
            const barrier = findChild(Overlay.overlay, "sideSheetBarrier");
            verify(barrier !== null);
            compare(barrier.blur, data.blur);
        }

        function test_barrierTapCompletesWithNothing() {
            open("widgets/gallery_sheet");
            tryVerify(() => findChild(host, "sideSheet") !== null);
            const sheet = findChild(host, "sideSheet");
            tryVerify(() => sheet.opened);
            mouseClick(host, 50, 300);
            tryVerify(() => tc.result !== "unset");
            compare(tc.result, undefined);
        }

        function test_closeButtonPlacement_data() {
            return [{tag: "no actions", content: "widgets/gallery_sheet", name: "gallerySheet", atEnd: true},
                    {tag: "one action", content: withAction, name: "withAction", atEnd: false}];
        }

        function test_closeButtonPlacement(data) {
            open(data.content);
            tryVerify(() => inSheets(data.name) !== null);
            const content = inSheets(data.name);
            tryVerify(() => content.visible && content.width > 0);
            compare(content.showsClose, true);
            compare(content.closeAtEnd, data.atEnd);
            const leading = findChild(content, "sheetLeading");
            const trailing = findChild(content, "sheetClose");
            compare(leading.visible, !data.atEnd);
            compare(trailing.visible, data.atEnd);
            const close = data.atEnd ? trailing : leading;
            waitForRendering(content);
            const centre = close.mapToItem(content, close.width / 2, 0).x;
            verify(data.atEnd ? centre > content.width / 2 : centre < content.width / 2);
            mouseClick(close);
            tryVerify(() => tc.result !== "unset");
            compare(tc.result, undefined);
        }

        function test_sheetClosesWithTheContentsResult() {
            open("widgets/gallery_sheet");
            tryVerify(() => inSheets("sheetDone") !== null);
            const done = inSheets("sheetDone");
            tryVerify(() => done.visible && done.width > 0);
            waitForRendering(done);
            mouseClick(done);
            tryCompare(tc, "result", "done");
        }

        function test_floatingHeaderTurnsTranslucent() {
            top.width = 500;
            open(floating);
            tryVerify(() => inSheets("floatingFlick") !== null);
            const flick = inSheets("floatingFlick");
            const background = inSheets("floatingHeaderBackground");
            const content = inSheets("floating");
            verify(background.visible);
            flick.contentY = 7;
            tryVerify(() => content.scrolled);
            fuzzyCompare(background.color.a, 0.6, 0.01);
            flick.contentY = 6;
            tryVerify(() => !content.scrolled);
            fuzzyCompare(background.color.a, 1, 0.01);
        }

        function test_sideSheetSlidesInFromTheRightEdge() {
            open(withAction);
            tryVerify(() => findChild(host, "sideSheet") !== null);
            const sheet = findChild(host, "sideSheet");
            compare(sheet.enterDuration, 300);
            compare(sheet.exitDuration, 200);
            tryVerify(() => sheet.opened);
            compare(sheet.width, 300);
            sheet.animationValue = 0;
            compare(sheet.x, top.width);
            sheet.animationValue = 1;
            compare(sheet.x, top.width - 300);
        }

        // The part of the barrier accessibility tools see lies beside the
        // panel, and pressing it there closes the sheet without a result.
        function test_barrierRegionFollowsThePanel_data() {
            return [{tag: "side", width: 800, barrier: "sideSheetBarrier", sheet: "sideSheet"},
                    {tag: "bottom", width: 500, barrier: "bottomSheetBarrier", sheet: "bottomSheet"}];
        }

        function test_barrierRegionFollowsThePanel(data) {
            top.width = data.width;
            open(withAction);
            tryVerify(() => findChild(host, data.sheet) !== null);
            const sheet = findChild(host, data.sheet);
            tryVerify(() => sheet.opened);
            const barrier = inSheets(data.barrier);
            verify(barrier !== null);
            const region = findChild(barrier, "backdropRegion");
            compare(region.Accessible.name, "Scrim");
            if (data.sheet === "sideSheet") {
                compare(sheet.reportedSize.width, 300);
                compare(region.x, 0);
                compare(region.width, barrier.width - 300);
                compare(region.height, barrier.height);
            } else {
                compare(region.width, barrier.width);
                compare(region.height, barrier.height - sheet.height);
            }
            region.Accessible.pressAction();
            tryVerify(() => tc.result !== "unset");
            compare(tc.result, undefined);
        }
    
        // Escape and a press beside the panel are back actions: the content's
        // leave veto is asked each time, and the sheet stays until it agrees.
        // Whether the window's focus is in `item` (or is it).
        function focusIn(item) {
            for (let f = top.Window.activeFocusItem; f !== null; f = f.parent) {
                if (f === item)
                    return true;
            }
            return false;
        }

        // A page pushed over an open sheet, by any route, puts the sheet
        // away (hidden, no barrier, the page has the focus) with its content
        // and pending result; the page's pop brings it back with the focus.
        // A sheet opened over that page shows above it.
        function test_aPagePushedOverASheetPutsItAside_data() {
            return [{tag: "side, extend", width: 800, sheet: "sideSheet", push: "extend"},
                    {tag: "side, navigator", width: 800, sheet: "sideSheet", push: "navigator"},
                    {tag: "bottom, extend", width: 500, sheet: "bottomSheet", push: "extend"},
                    {tag: "bottom, navigator", width: 500, sheet: "bottomSheet", push: "navigator"}];
        }

        function test_aPagePushedOverASheetPutsItAside(data) {
            top.width = data.width;
            open(typed);
            tryVerify(() => findChild(host, data.sheet) !== null);
            const sheet = findChild(host, data.sheet);
            tryVerify(() => sheet.opened);
            const field = inSheets("typedField");
            tryVerify(() => field.activeFocus);
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_B);
            compare(field.text, "ab");
            verify(!host.sheets.opensInPlace());

            const page = "widgets/gallery";
            if (data.push === "extend")
                host.sheets.extend(page, {}, {forceFull: true});
            else
                host.navigator.push(page, {});
            tryCompare(host.navigator, "depth", 2);
            tryVerify(() => !sheet.visible);
            verify(sheet.route.aside);
            compare(host.sheets.openCount, 1);
            tryVerify(() => !host.busy);
            tryVerify(() => tc.focusIn(host.currentPage));
            const barrier = findChild(Overlay.overlay, data.sheet + "Barrier");
            verify(barrier === null || !barrier.visible);
            // The row of a page above the put-away sheet grows in place in
            // the mobile view.
            compare(host.sheets.opensInPlace(), data.width <= 600);

            // A sheet over the page shows; the put-away one stays away.
            host.sheets.sheet(withAction, {}, {});
            tryVerify(() => inSheets("withAction") !== null);
            const second = inSheets("withAction");
            tryVerify(() => second.visible && tc.focusIn(second));
            verify(!sheet.visible);
            keyClick(Qt.Key_Escape);
            tryVerify(() => inSheets("withAction") === null);
            tryCompare(host.sheets, "openCount", 1);
            verify(!sheet.visible);

            host.navigator.back();
            tryCompare(host.navigator, "depth", 1);
            tryVerify(() => sheet.opened);
            verify(!sheet.route.aside);
            verify(inSheets("typedField") === field);
            compare(field.text, "ab");
            tryVerify(() => field.activeFocus);
            compare(tc.result, "unset");
            keyClick(Qt.Key_Escape);
            tryVerify(() => tc.result !== "unset");
            compare(tc.result, undefined);
            tryCompare(host.sheets, "openCount", 0);
        }

        function test_dismissalAsksTheLeaveVeto_data() {
            return [{tag: "side escape", width: 800, sheet: "sideSheet", escape: true},
                    {tag: "side press", width: 800, sheet: "sideSheet", escape: false},
                    {tag: "bottom escape", width: 500, sheet: "bottomSheet", escape: true},
                    {tag: "bottom press", width: 500, sheet: "bottomSheet", escape: false}];
        }

        function test_dismissalAsksTheLeaveVeto(data) {
            top.width = data.width;
            tc.asked = 0;
            tc.mayLeave = false;
            open(guarded);
            tryVerify(() => findChild(host, data.sheet) !== null);
            const sheet = findChild(host, data.sheet);
            tryVerify(() => sheet.opened);
            const dismiss = () => data.escape ? keyClick(Qt.Key_Escape) : mouseClick(host, 20, 20);
            dismiss();
            tryCompare(tc, "asked", 1);
            compare(tc.result, "unset");
            tc.mayLeave = true;
            // Only a sheet still open asks again.
            dismiss();
            tryCompare(tc, "asked", 2);
            tryVerify(() => tc.result !== "unset");
            compare(tc.result, undefined);
            tryCompare(host.sheets, "openCount", 0);
        }
    }
}
