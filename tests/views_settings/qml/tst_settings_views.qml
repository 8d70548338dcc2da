import QtQuick
import QtQuick.Controls
import QtTest
import Brisel.Store
import Brisel.Widgets

Item {
    id: testRoot

    width: 800
    height: 700

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
        broker: Store.dialogs
    }

    SignalSpy {
        id: holdSpy

        signalName: "pressAndHold"
    }

    TestCase {
        name: "SettingsViews"
        when: windowShown

        function typeText(text) {
            for (const c of text)
                keyClick(c);
        }

        function open(route, name) {
            host.navigator.replaceAll(route, {});
            tryVerify(() => findChild(host, name) !== null);
            const page = findChild(host, name);
            tryVerify(() => !host.busy);
            waitForRendering(page);
            return page;
        }

        function test_applicationSwitchesByKeyboard() {
            open("views/application_setting", "applicationSettingView");
            const row = findChild(host, "appSetting_autoRun");
            verify(row !== null);
            const before = Store.settings.appSetting.value.autoRun;
            row.forceActiveFocus();
            keyClick(Qt.Key_Space);
            tryCompare(Store.settings.appSetting.value, "autoRun", !before);
            keyClick(Qt.Key_Space);
            tryCompare(Store.settings.appSetting.value, "autoRun", before);
        }

        function test_recorderByKeyboard() {
            open("views/hot_key", "hotKeyView");
            const row = findChild(host, "hotKey_mode");
            row.forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "hotKeyRecorder") !== null);
            // Escape with nothing recorded closes it.
            keyClick(Qt.Key_Escape);
            tryVerify(() => findChild(host, "hotKeyRecorder") === null);

            row.forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "hotKeyRecorder") !== null);
            const dialog = findChild(host, "hotKeyRecorder");
            tryVerify(() => dialog.activeFocus);
            // A modifier alone: refused, the dialog stays with its message.
            keyPress(Qt.Key_Shift);
            keyRelease(Qt.Key_Shift);
            keyClick(Qt.Key_Return);
            compare(findChild(host, "hotKeyError").text, "Please enter the correct hotkey");
            verify(findChild(host, "hotKeyRecorder") !== null);
            // Control, Alt and a letter, then Return alone stores it.
            keyPress(Qt.Key_Control);
            keyPress(Qt.Key_Alt);
            keyPress(Qt.Key_M);
            keyRelease(Qt.Key_M);
            keyRelease(Qt.Key_Alt);
            keyRelease(Qt.Key_Control);
            compare(findChild(host, "hotKeyError").visible, false);
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "hotKeyRecorder") === null);
            tryCompare(row, "subtitle", "ALT CTRL+M");
        }

        function test_variantReachesTheSwatches() {
            const page = open("views/theme", "themeView");
            const box = findChild(host, "swatchBox1");
            verify(box !== null);
            const swatch = findChild(box, "schemeSwatch");
            const primaryOf = () => String(swatch.children[0].children[0].color);
            const before = primaryOf();
            const next = page.model.schemeVariant === "monochrome" ? "vibrant" : "monochrome";
            page.model.setSchemeVariant(next);
            compare(box.variant, next);
            compare(findChild(host, "swatchBox1"), box);
            // The drawn swatch follows the variant.
            tryVerify(() => primaryOf() !== before);
            // Delete on a kept colour marks it (as a long press does); the
            // back action leaves delete mode without leaving the page.
            const marked = findChild(host, "swatchBox2");
            marked.forceActiveFocus();
            keyClick(Qt.Key_Delete);
            tryCompare(page.model, "deleteMode", true);
            verify(findChild(host, "swatchDelete2").visible);
            tryVerify(() => host.navigator.current.backLayers === 1);
            host.navigator.back();
            tryCompare(page.model, "deleteMode", false);
            verify(findChild(host, "themeView") !== null);
            page.model.setSchemeVariant("content");
        }

        function test_longPressMarksAKeptColourAndThePaletteStartsGrey() {
            const page = open("views/theme", "themeView");
            const selected = Store.settings.themeSetting.value.primaryColor;
            const kept = Store.settings.themeSetting.value.primaryColors.length;
            // Held past the press-and-hold time: delete mode, and the
            // release selects nothing.
            const box = findChild(host, "swatchBox3");
            verify(box !== null);
            mousePress(box);
            tryCompare(page.model, "deleteMode", true, 5000);
            // Delete mode lays the swatches out again: the release lands on
            // the new one.
            mouseRelease(findChild(host, "swatchBox3"));
            verify(findChild(host, "swatchDelete3").visible);
            compare(Store.settings.themeSetting.value.primaryColor, selected);
            mouseClick(findChild(host, "themeDeleteCancel"));
            tryCompare(page.model, "deleteMode", false);
            // The system colour's swatch cannot be marked.
            waitForRendering(page);
            const system = findChild(host, "swatchBox0");
            holdSpy.clear();
            holdSpy.target = system;
            mousePress(system);
            holdSpy.wait(5000);
            mouseRelease(system);
            compare(page.model.deleteMode, false);
            holdSpy.target = null;

            // The palette starts at the HCT grey of hue 0, chroma 0, tone 60.
            mouseClick(findChild(host, "swatchAdd"));
            let palette = null;
            tryVerify(() => (palette = findChild(host, "colorPalette")) !== null);
            compare(palette.picker.hue, 0);
            compare(palette.picker.chroma, 0);
            compare(palette.picker.tone, 60);
            // A grey of tone 60: equal channels near 145 of 255.
            const grey = palette.color;
            verify(Math.abs(grey.r - grey.g) < 0.005 && Math.abs(grey.g - grey.b) < 0.005, String(grey));
            verify(Math.abs(grey.r * 255 - 145) <= 1, String(grey));
            mouseClick(findChild(host, "paletteCancel"));
            tryVerify(() => findChild(host, "colorPalette") === null);
            compare(Store.settings.themeSetting.value.primaryColors.length, kept);
        }

        function test_backupPageBindsATargetThroughTheForm() {
            open("views/backup_and_restore", "backupAndRestoreView");
            verify(findChild(host, "webDAVBind").visible);
            verify(!findChild(host, "webDAVTarget").visible);
            verify(findChild(host, "localBackup").enabled);
            mouseClick(findChild(host, "webDAVBindButton"));
            tryVerify(() => findChild(host, "webDAVForm") !== null);
            const form = findChild(host, "webDAVForm");
            // A bare host name is refused and the form stays.
            const address = findChild(findChild(form, "webDAVAddress"), "dialogTextArea");
            address.forceActiveFocus();
            typeText("dav");
            mouseClick(findChild(form, "webDAVSave"));
            tryVerify(() => form.visible);
            verify(findChild(host, "webDAVForm") !== null);
            compare(Store.settings.davSetting.value, null);
            // An https address with an account and a password is stored.
            address.text = "https://127.0.0.1:1/dav/";
            const account = findChild(findChild(form, "webDAVAccount"), "dialogTextArea");
            account.forceActiveFocus();
            typeText("me");
            const password = findChild(form, "webDAVPassword");
            password.forceActiveFocus();
            typeText("pw");
            compare(password.echoMode, TextInput.Password);
            mouseClick(findChild(form, "webDAVSave"));
            tryVerify(() => findChild(host, "webDAVForm") === null);
            tryCompare(Store.settings.davSetting.value, "uri", "https://127.0.0.1:1/dav/");
            compare(Store.settings.davSetting.value.fileName, "backup.zip");
            tryVerify(() => findChild(host, "webDAVTarget").visible);
            verify(!findChild(host, "webDAVBind").visible);
        }
    }
}
