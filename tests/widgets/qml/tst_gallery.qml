import QtQuick
import QtTest
import Brisel.Widgets

Item {
    id: top

    width: 900
    height: 700

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
        initialRoute: "widgets/gallery"
    }

    TestCase {
        name: "Gallery"
        when: windowShown

        function gallery() {
            tryVerify(() => findChild(host, "gallery") !== null && !host.busy);
            const page = findChild(host, "gallery");
            waitForRendering(page);
            return page;
        }

        function test_tabReachesTheControlsInReadingOrder() {
            const page = gallery();
            findChild(page, "galleryRefresh").forceActiveFocus();
            const seen = [];
            let lastY = -1;
            for (let i = 0; i < 40; ++i) {
                keyClick(Qt.Key_Tab);
                const item = top.Window.activeFocusItem;
                if (item === null || seen.indexOf(item) >= 0)
                    break;
                seen.push(item);
            }
            const names = seen.map(item => item.objectName);
            for (const wanted of ["galleryCard0", "galleryCard6", "galleryChipAction", "galleryOpenMessage"])
                verify(names.indexOf(wanted) >= 0, wanted + " in " + names.join(","));
            verify(names.indexOf("galleryCard0") < names.indexOf("galleryCard6"));
            verify(names.indexOf("galleryCard6") < names.indexOf("galleryChipAction"));
            // A card that cannot be pressed takes no focus.
            verify(names.indexOf("galleryStaticCard") < 0);
        }

        function test_escapeClosesDialogThenEndsSearchThenLeaves() {
            gallery();
            host.navigator.push("widgets/gallery", {});
            tryVerify(() => host.navigator.depth === 2 && !host.busy);
            const route = host.navigator.current;
            const page = host.currentPage;
            waitForRendering(page);
            mouseClick(findChild(page, "searchButton"));
            tryVerify(() => page.scaffold.searching && route.backLayers === 1);
            host.dialogs.messageBox("message");
            tryVerify(() => host.dialogs.active);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !host.dialogs.active);
            verify(page.scaffold.searching);
            tryVerify(() => !findChild(host, "dialogPopup").visible);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !page.scaffold.searching);
            compare(host.navigator.depth, 2);
            keyClick(Qt.Key_Escape);
            tryVerify(() => host.navigator.depth === 1);
        }

        function test_enterAndSpaceActivate() {
            const page = gallery();
            const chip = findChild(page, "galleryChipAdd");
            chip.forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => page.scaffold.keywords.indexOf("ключ") >= 0);
            const card = findChild(page, "galleryCard1");
            card.forceActiveFocus();
            keyClick(Qt.Key_Space);
            tryVerify(() => host.messages.showing);
        }
    }
}
