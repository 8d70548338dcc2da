import QtQuick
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
        id: searchPage

        SearchPage {}
    }

    Component {
        id: plainPage

        CommonScaffold {
            objectName: "plainPage"
            title: "Plain"
            searchEnabled: true
            autoAddSearch: false
        }
    }

    TestCase {
        id: tc

        name: "Scaffold"
        when: windowShown

        function find(name) {
            return findChild(host, name);
        }

        function openSearchPage() {
            host.navigator.replaceAll("widgets/gallery", {});
            tryVerify(() => find("searchPage") === null);
            host.navigator.pushComponent(searchPage, {});
            tryVerify(() => host.navigator.depth === 2 && find("searchPage") !== null);
            const page = find("searchPage");
            tryVerify(() => page.route !== null);
            tryVerify(() => !host.busy);
            waitForRendering(page);
            return page;
        }

        function enterSearch(page) {
            const button = findChild(page, "searchButton");
            verify(button.visible);
            mouseClick(button);
            tryVerify(() => page.scaffold.searching);
            // The back layer is registered after the frame.
            tryVerify(() => page.route.backLayers === 1);
            return findChild(page, "searchField");
        }

        function test_pasteBeyondTheLimitIsCut() {
            const page = openSearchPage();
            const field = enterSearch(page);
            tryVerify(() => field.activeFocus);
            field.insert(0, "x".repeat(300));
            compare(field.text.length, 256);
            keyClick(Qt.Key_Y);
            compare(field.text.length, 256);
        }

        function test_clearThenClose() {
            const page = openSearchPage();
            const field = enterSearch(page);
            tryVerify(() => field.activeFocus);
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_B);
            compare(page.searches, ["a", "ab"]);
            const close = findChild(page, "searchClose");
            verify(close !== null, "close button");
            mouseClick(close);
            compare(field.text, "");
            compare(page.searches, ["a", "ab", ""]);
            verify(page.scaffold.searching);
            mouseClick(close);
            tryVerify(() => !page.scaffold.searching);
            compare(page.searches, ["a", "ab", "", ""]);
            compare(host.navigator.depth, 2);
        }

        function test_backEndsSearchBeforeLeavingThePage() {
            const page = openSearchPage();
            const field = enterSearch(page);
            tryVerify(() => field.activeFocus);
            keyClick(Qt.Key_Escape);
            tryVerify(() => !page.scaffold.searching);
            compare(host.navigator.depth, 2);
            keyClick(Qt.Key_Escape);
            tryVerify(() => host.navigator.depth === 1);
        }

        function test_noSearchButtonWithoutAutoAdd() {
            host.navigator.replaceAll("widgets/gallery", {});
            host.navigator.pushComponent(plainPage, {});
            tryVerify(() => find("plainPage") !== null);
            const page = find("plainPage");
            tryVerify(() => !host.busy);
            verify(!findChild(page, "searchButton").visible);
        }

        function test_keywordChipsWithoutDuplicates() {
            const page = openSearchPage();
            tryVerify(() => page.keywordReports.length === 1);
            compare(page.keywordReports[0], []);
            page.addKeyword("alpha");
            page.addKeyword("alpha");
            page.addKeyword("beta");
            tryVerify(() => page.keywordReports.length === 2);
            compare(page.keywordReports[1], ["alpha", "beta"]);
            const area = findChild(page, "keywordArea");
            tryVerify(() => area.visible);
            // The delete button of the chip "alpha" removes it.
            let chipDelete = null;
            for (let i = 0; i < area.children.length; ++i) {
                if (area.children[i].label === "alpha")
                    chipDelete = findChild(area.children[i], "chipDelete");
            }
            verify(chipDelete !== null);
            waitForRendering(area);
            mouseClick(chipDelete);
            tryVerify(() => page.keywordReports.length === 3);
            compare(page.keywordReports[2], ["beta"]);
        }

        function test_floatingButtonFollowsTheScroll() {
            const page = openSearchPage();
            const fab = findChild(page, "fab");
            verify(fab.extended);
            const list = findChild(page, "list");
            mouseDrag(list, 200, 400, 0, -250);
            tryVerify(() => !fab.extended);
            tryVerify(() => !list.moving);
            mouseDrag(list, 200, 100, 0, 150);
            tryVerify(() => fab.extended);
            tryVerify(() => findChild(page, "fabLabelBox").opacity === 1);
        }
    }
}
