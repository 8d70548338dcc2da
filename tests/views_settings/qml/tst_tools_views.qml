import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.L10n
import Brisel.Store
import Brisel.Test
import Brisel.Views.Tools
import Brisel.Widgets

// The tools hub: the language row switches every text of the page at once,
// through the options dialog, in each of the four languages; the page and
// the about view work by keyboard; the developer entry shows only in
// developer mode and its view's rows work by keyboard: Tab reaches each,
// with its ring, and Return or Space runs it; the logs test's lines show in
// the logs view. The "Default" language entry and the inert loopback row.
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
    StateProbe {
        id: probe
    }
    ToolsViewModel {
        id: tools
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

        // Presses Tab until `item` has the keyboard focus.
        function tabTo(item, modifiers) {
            for (let i = 0; i < 40 && !item.activeFocus; ++i)
                keyClick(Qt.Key_Tab, modifiers);
            return item.activeFocus;
        }

        // A row reached by Tab (or Shift+Tab) shows its ring.
        function reach(view, name, modifiers) {
            const row = findChild(view, name);
            verify(row !== null, name);
            verify(tabTo(row, modifiers === undefined ? Qt.NoModifier : modifiers), name);
            verify(row.visualFocus, name);
            compare(row.background.border.width, 2, name);
            return row;
        }

        // The texts of the log rows the list shows, top to bottom.
        function shownPayloads(list) {
            const out = [];
            const first = list.indexAt(1, list.contentY + 1);
            const last = list.indexAt(1, list.contentY + list.height - 2);
            if (first < 0 || last < 0)
                return out;
            for (let i = first; i <= last; ++i) {
                const row = list.itemAtIndex(i);
                const text = row ? findChild(row, "logPayload") : null;
                if (text && text.visible)
                    out.push(text.text);
            }
            return out;
        }

        function test_developerRowsRunByKeyboard() {
            developer.developerMode = true;
            const view = open("views/developer", "developerView");
            const appSetting = () => Store.settings.appSetting.value;

            // The switch: Space turns the mode off and on again.
            reach(view, "developerModeSwitch");
            keyClick(Qt.Key_Space);
            tryCompare(appSetting(), "developerMode", false);
            keyClick(Qt.Key_Space);
            tryCompare(appSetting(), "developerMode", true);

            // The message test shows its notice.
            reach(view, "messageTestItem");
            const notices = probe.notices.length;
            keyClick(Qt.Key_Return);
            tryCompare(probe.notices, "length", notices + 1);
            compare(probe.notices[notices], L10n.tr("messageTestTip"));

            // Clear data asks first; Escape answers no and nothing goes.
            const clear = reach(view, "clearDataItem");
            keyClick(Qt.Key_Return);
            tryVerify(() => host.dialogs.active);
            tryVerify(() => !clear.enabled);
            const question = findChild(Overlay.overlay, "requestText");
            verify(question !== null);
            tryVerify(() => question.visible);
            compare(question.getText(0, question.length), L10n.tr("confirmClearAllData"));
            keyClick(Qt.Key_Escape);
            tryVerify(() => !host.dialogs.active);
            tryVerify(() => clear.enabled);
            const popup = findChild(host, "dialogPopup");
            tryVerify(() => !popup || !popup.visible);
            compare(appSetting().developerMode, true);
            compare(host.navigator.currentName, "views/developer");

            // Prune cache removes an old script file no record owns and
            // keeps one written just now.
            const hour = 3600 * 1000;
            verify(probe.writeScriptFile("orphan-old.js", Date.now() - 2 * hour));
            verify(probe.writeScriptFile("orphan-new.js", Date.now()));
            const prune = reach(view, "pruneCacheItem");
            keyClick(Qt.Key_Space);
            tryVerify(() => !probe.scriptFileExists("orphan-old.js"), 10000);
            tryVerify(() => prune.enabled);
            verify(probe.scriptFileExists("orphan-new.js"));

            // Back up to the logs test, last so that its lines are the
            // newest.
            reach(view, "logsTestItem", Qt.ShiftModifier);
            keyClick(Qt.Key_Space);

            // The logs view, following the newest line, shows the test's
            // last lines, each in a row of its own.
            host.navigator.push("logs", {});
            tryVerify(() => findChild(host, "logsView") !== null);
            const logs = findChild(host, "logsView");
            tryVerify(() => !host.busy);
            const list = findChild(logs, "logsList");
            tryVerify(() => list.count >= 1000, 5000);
            // The test's rows among those shown: "[n]" and a random tail.
            const testRows = () => shownPayloads(list).filter(t => /^\[\d+\]/.test(t));
            let shown = [];
            const lastShows = () => (shown = testRows()).some(t => t.startsWith("[999]"));
            // Polled as tryVerify does, but a failure says where the list stood.
            for (let waited = 0; waited < 20000 && !lastShows(); waited += 50)
                wait(50);
            verify(lastShows(), "the last line shows: " + JSON.stringify({
                "contentY": list.contentY,
                "originY": list.originY,
                "first": list.indexAt(1, list.contentY + 1),
                "last": list.indexAt(1, list.contentY + list.height - 2),
                "atYEnd": list.atYEnd,
                "contentHeight": list.contentHeight,
                "height": list.height,
                "count": list.count,
                "following": findChild(logs, "followLogs")?.iconName,
                "shown": shown
            }));
            verify(shown.length >= 3, shown.join("|"));
            for (let i = 0; i < shown.length; ++i) {
                const prefix = "[" + (999 - (shown.length - 1 - i)) + "]";
                verify(shown[i].startsWith(prefix) && shown[i].length >= prefix.length + 20, shown[i]);
            }
            compare(new Set(shown).size, shown.length);
            host.navigator.back();
            tryCompare(host.navigator, "currentName", "views/developer");
            tryVerify(() => !host.busy);
        }

        // Each settings row, reached by Tab, opens its page as a full page
        // with Return.
        function test_settingsRowsOpenTheirPagesByKeyboard() {
            const rows = [{row: "themeItem", route: "views/theme"}, {row: "backupItem", route: "views/backup_and_restore"},
                          {row: "hotkeyItem", route: "views/hot_key"}, {row: "configItem", route: "config/basic"},
                          {row: "advancedConfigItem", route: "config/advanced"},
                          {row: "applicationItem", route: "views/application_setting"}];
            const page = open("views/tools", "toolsView");
            for (const step of rows) {
                reach(page, step.row);
                keyClick(Qt.Key_Return);
                tryCompare(host.navigator, "currentName", step.route);
                tryVerify(() => !host.busy);
                host.navigator.back();
                tryCompare(host.navigator, "currentName", "views/tools");
                tryVerify(() => !host.busy);
            }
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

        function english() {
            tools.setLocale("en");
            tryCompare(L10n, "localeName", "en");
        }

        // The options dialog's titles, then Escape closes it unanswered.
        function optionTitles(page) {
            mouseClick(findChild(page, "localeItem"));
            const option = i => findChild(Overlay.overlay, "option" + i);
            tryVerify(() => option(4) !== null && option(0).visible && option(0).width > 0);
            const titles = [];
            for (let i = 0; i < 5; ++i)
                titles.push(findChild(option(i), "listItemTitle").text);
            const firstChosen = option(0).radioChecked;
            keyClick(Qt.Key_Escape);
            tryVerify(() => !host.dialogs.active);
            const popup = findChild(host, "dialogPopup");
            tryVerify(() => !popup || !popup.visible);
            return {titles: titles, firstChosen: firstChosen};
        }

        function test_theDefaultLanguageEntry() {
            english();
            const page = open("views/tools", "toolsView");
            const subtitle = findChild(findChild(page, "localeItem"), "listItemSubtitle");
            let shown = optionTitles(page);
            compare(shown.titles, ["Default", "English", "Japanese", "Russian", "Simplified Chinese"]);
            verify(!shown.firstChosen);
            compare(subtitle.text, "English");
            // The names follow the interface language.
            choose(page, 2);
            tryCompare(L10n, "localeName", "ja");
            shown = optionTitles(page);
            compare(shown.titles, ["defaultText", "en", "ja", "ru", "zh_CN"].map(key => L10n.tr(key)));
            verify(shown.titles[0] !== "Default");
            // The first entry stores no locale: the system's language rules,
            // the row reads "Default" in it, and the entry is the chosen one.
            choose(page, 0);
            tryVerify(() => !Store.settings.appSetting.value.locale);
            tryCompare(L10n, "language", "");
            tryCompare(subtitle, "text", L10n.tr("defaultText"));
            // Following the system still lands on one of the offered languages.
            verify(findChild(page, "localeItem").options.indexOf(L10n.localeName) > 0);
            verify(optionTitles(page).firstChosen);
            english();
            compare(subtitle.text, "English");
        }

        function test_theLoopbackRowIsInert() {
            english();
            const page = open("views/tools", "toolsView");
            const row = findChild(page, "loopbackItem");
            verify(row.visible && row.height > 0);
            compare(findChild(row, "listItemTitle").text, "Loopback unlock tool");
            compare(findChild(row, "listItemSubtitle").text, "Used for UWP loopback unlocking");
            // Neither a tap nor a key opens anything.
            const depth = host.navigator.depth;
            mouseClick(row);
            row.forceActiveFocus();
            keyClick(Qt.Key_Return);
            keyClick(Qt.Key_Space);
            compare(host.navigator.depth, depth);
            compare(host.navigator.currentName, "views/tools");
            verify(!host.busy);
            verify(!host.dialogs.active);
            // Tab passes it by: from the hot-key row straight to the basic
            // configuration.
            reach(page, "hotkeyItem");
            keyClick(Qt.Key_Tab);
            verify(findChild(page, "configItem").activeFocus);
            verify(!row.activeFocus);
        }
    }
}
