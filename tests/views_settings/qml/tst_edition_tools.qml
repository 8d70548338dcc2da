import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.L10n
import Brisel.Store
import Brisel.Test
import Brisel.Views.Tools
import Brisel.Widgets

// The edition's tools and about pages in a window: the "More" rows per
// width class, the row texts following the interface language under the
// fixed title, the inert loopback row, the configuration rows and the
// about page's version and back button, by mouse and by keyboard.
Item {
    id: testRoot

    width: 800
    height: 900

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
        broker: Store.dialogs
    }
    StateProbe {
        id: probe
    }
    ToolsViewModel {
        id: tools
    }

    TestCase {
        name: "EditionTools"
        when: windowShown

        function open(route, name) {
            // A page of the same name open before goes first.
            const before = findChild(host, name);
            host.navigator.replaceAll(route, {});
            tryVerify(() => findChild(host, name) !== null && findChild(host, name) !== before);
            const page = findChild(host, name);
            tryVerify(() => !host.busy);
            waitForRendering(page);
            return page;
        }

        function shown(page, name) {
            const row = findChild(page, name);
            return row !== null && row.visible && row.height > 0;
        }

        // The visible row titles and subtitles, in page order.
        function texts(item, out) {
            if (!item.visible)
                return out;
            if ((item.objectName === "listItemTitle" || item.objectName === "listItemSubtitle") && item.text !== "")
                out.push(item.text);
            for (let i = 0; i < item.children.length; ++i)
                texts(item.children[i], out);
            return out;
        }

        function cleanup() {
            tools.setLocale("en");
            tryCompare(L10n, "localeName", "en");
            probe.setViewSize(testRoot.width, testRoot.height);
        }

        function test_moreRowsPerWidthClass() {
            probe.setViewSize(1280, 800);
            const page = open("custom/tools", "editionToolsPage");
            tryVerify(() => shown(page, "more_resources"));
            verify(!shown(page, "more_requests"));
            verify(!shown(page, "more_connections"));
            probe.setViewSize(400, 800);
            tryVerify(() => shown(page, "more_requests"));
            verify(shown(page, "more_connections"));
            verify(shown(page, "more_resources"));
            // Each "More" row opens its view.
            compare(findChild(page, "more_resources").page, "views/resources");
            compare(findChild(page, "more_requests").page, "requests");
        }

        function test_rowTextsFollowTheLanguageUnderTheFixedTitle() {
            tools.setLocale("en");
            tryCompare(L10n, "localeName", "en");
            const page = open("custom/tools", "editionToolsPage");
            let before = texts(page, []);
            verify(before.length >= 6, before.join("|"));
            verify(before.indexOf("工具") < 0);
            for (const locale of ["ja", "ru", "zh_CN", "en"]) {
                tools.setLocale(locale);
                tryCompare(L10n, "localeName", locale);
                const after = texts(page, []);
                compare(after.length, before.length, locale);
                // Every text but the name of TUN itself.
                for (let i = 0; i < after.length; ++i)
                    verify(after[i] !== before[i] || after[i] === "TUN", locale + ": " + after[i]);
                before = after;
            }
            // The bar's title is the edition's own and does not change.
            let titles = [];
            const collect = item => {
                if (item.text === "工具")
                    titles.push(item);
                for (let i = 0; i < item.children.length; ++i)
                    collect(item.children[i]);
            };
            collect(page);
            verify(titles.length >= 1);
        }

        function test_loopbackDoesNothingAndTheConfigurationRowsOpenByKeyboard() {
            const page = open("custom/tools", "editionToolsPage");
            const depth = host.navigator.depth;
            const loopback = findChild(page, "loopbackItem");
            compare(findChild(loopback, "listItemTitle").text, "Loopback unlock tool");
            compare(findChild(loopback, "listItemSubtitle").text, "Used for UWP loopback unlocking");
            mouseClick(loopback);
            loopback.forceActiveFocus();
            keyClick(Qt.Key_Return);
            keyClick(Qt.Key_Space);
            compare(host.navigator.depth, depth);
            verify(!host.busy);
            verify(!host.dialogs.active);
            // Shift+Tab from the basic configuration passes it by.
            findChild(page, "configItem").forceActiveFocus();
            keyClick(Qt.Key_Backtab);
            verify(!loopback.activeFocus);
            verify(findChild(page, "more_resources").activeFocus);

            for (const step of [{row: "configItem", route: "config/basic"}, {row: "advancedConfigItem", route: "config/advanced"}]) {
                const row = findChild(page, step.row);
                row.forceActiveFocus();
                verify(row.activeFocus, step.row);
                keyClick(Qt.Key_Return);
                tryCompare(host.navigator, "currentName", step.route);
                host.navigator.back();
                tryCompare(host.navigator, "currentName", "custom/tools");
                tryVerify(() => !host.busy);
            }
        }

        function test_aboutShowsTheVersionAndLeavesByKeyboard() {
            open("custom/tools", "editionToolsPage");
            host.navigator.push("custom/about", {});
            tryVerify(() => findChild(host, "editionAboutPage") !== null);
            const page = findChild(host, "editionAboutPage");
            tryVerify(() => !host.busy);
            const version = findChild(page, "editionVersion");
            verify(version !== null);
            verify(/^版本号: V\d+\.\d+\.\d+/.test(version.text), version.text);
            const depth = host.navigator.depth;
            const back = findChild(page, "aboutBack");
            back.forceActiveFocus();
            verify(back.activeFocus);
            keyClick(Qt.Key_Return);
            tryCompare(host.navigator, "depth", depth - 1);
            compare(host.navigator.currentName, "custom/tools");
        }
    }
}
