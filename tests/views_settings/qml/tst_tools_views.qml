import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.L10n
import Brisel.Store
import Brisel.Views.Tools
import Brisel.Widgets

// The tools hub: the language row switches every text of the page at once,
// through the options dialog, in each of the four languages; the page and
// the about view work by keyboard; the developer entry shows only in
// developer mode and its view's rows work by keyboard.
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

    DeveloperViewModel {
        id: developer
    }

    TestCase {
        name: "ToolsViews"
        when: windowShown

        function open(route, name) {
            host.navigator.replaceAll(route, {});
            tryVerify(() => findChild(host, name) !== null);
            const page = findChild(host, name);
            tryVerify(() => !host.busy);
            waitForRendering(page);
            return page;
        }

        // The visible row titles and subtitles, in page order.
        function texts(item, out) {
            if (!item.visible)
                return out;
            if ((item.objectName === "listItemTitle" || item.objectName === "listItemSubtitle") && item.text !== "")
                out.push(item.objectName + ":" + item.text);
            for (let i = 0; i < item.children.length; ++i)
                texts(item.children[i], out);
            return out;
        }

        function choose(page, option) {
            mouseClick(findChild(page, "localeItem"));
            // Dialogs live in the window's overlay.
            const row = () => findChild(Overlay.overlay, "option" + option);
            tryVerify(() => row() !== null && row().visible && row().width > 0);
            waitForRendering(row());
            mouseClick(row());
            // The dialog's popup has finished going (its barrier takes presses
            // while it fades).
            tryVerify(() => !host.dialogs.active);
            const popup = findChild(host, "dialogPopup");
            tryVerify(() => !popup || !popup.visible);
        }

        function test_languageChangesEveryTextAtOnce() {
            const page = open("views/tools", "toolsView");
            // Options: 0 the system's, 1 en, 2 ja, 3 ru, 4 zh_CN.
            choose(page, 1);
            tryCompare(L10n, "localeName", "en");
            let before = texts(page, []);
            const title = page.title;
            verify(before.length >= 10);
            for (const step of [{option: 2, locale: "ja"}, {option: 3, locale: "ru"}, {option: 4, locale: "zh_CN"}, {option: 1, locale: "en"}]) {
                choose(page, step.option);
                tryCompare(L10n, "localeName", step.locale);
                const after = texts(page, []);
                compare(after.length, before.length, step.locale);
                for (let i = 0; i < after.length; ++i)
                    verify(after[i] !== before[i], step.locale + ": " + after[i]);
                verify(page.title !== title || step.locale === "en");
                before = after;
            }
            compare(Store.settings.appSetting.value.locale, "en");
        }

        function test_developerEntryOnlyInDeveloperMode() {
            developer.developerMode = false;
            const page = open("views/tools", "toolsView");
            const entry = findChild(page, "developerItem");
            verify(entry !== null);
            tryCompare(entry, "visible", false);
            developer.developerMode = true;
            tryCompare(entry, "visible", true);
            entry.forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "developerView") !== null);
            const view = findChild(host, "developerView");
            tryVerify(() => !host.busy);
            // The switch by keyboard turns the mode off; the page stays.
            const toggle = findChild(view, "developerModeSwitch");
            toggle.forceActiveFocus();
            keyClick(Qt.Key_Space);
            tryCompare(Store.settings.appSetting.value, "developerMode", false);
            compare(host.navigator.currentName, "views/developer");
            host.navigator.back();
            tryCompare(host.navigator, "currentName", "views/tools");
            tryCompare(entry, "visible", false);
            // The next case opens the tools view afresh.
            host.navigator.replaceAll("views/about", {});
            tryVerify(() => !host.busy);
        }

        function test_rowsByKeyboard() {
            const page = open("views/tools", "toolsView");
            const about = findChild(page, "aboutItem");
            about.forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "aboutView") !== null);
            const identity = findChild(host, "aboutIdentity");
            verify(identity !== null);
            identity.forceActiveFocus();
            for (let i = 0; i < 5; ++i)
                keyClick(Qt.Key_Space);
            tryCompare(Store.settings.appSetting.value, "developerMode", true);
        }
    }
}
