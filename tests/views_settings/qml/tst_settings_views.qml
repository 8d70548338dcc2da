import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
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
        function test_paletteAddsAColour() {
            const page = open("views/theme", "themeView");
            const before = Store.settings.themeSetting.value.primaryColors.length;
            mouseClick(findChild(host, "swatchAdd"));
            let palette = null;
            tryVerify(() => (palette = findChild(host, "colorPalette")) !== null);
            // Clicks land where the items are once the entrance has settled.
            tryCompare(findChild(host, "dialogPopup"), "opened", true);
            // A hue and a chroma picked on the sliders, a tone from its tiles.
            const hue = findChild(palette, "hueSlider");
            mouseClick(hue, hue.width * 0.6, hue.height / 2);
            const chroma = findChild(palette, "chromaSlider");
            mouseClick(chroma, chroma.width * 0.5, chroma.height / 2);
            // The tiles are made again for the new hue and chroma: wait for their places.
            const tones = findChild(palette, "toneGrid");
            tryVerify(() => !isPolishScheduled(tones));
            mouseClick(findChild(palette, "tone40"));
            verify(palette.picker.chroma > 0);
            compare(palette.picker.tone, 40);
            const picked = [palette.color.r, palette.color.g, palette.color.b];
            mouseClick(findChild(host, "paletteConfirm"));
            tryVerify(() => findChild(host, "colorPalette") === null);
            tryCompare(Store.settings.themeSetting.value.primaryColors, "length", before + 1);
            // Its swatch is drawn after the kept ones (the system colour is box 0).
            tryVerify(() => findChild(host, "swatchBox" + (before + 1)) !== null);
            const box = findChild(host, "swatchBox" + (before + 1));
            verify(Qt.colorEqual(box.primaryColor, Qt.rgba(picked[0], picked[1], picked[2], 1)), String(box.primaryColor));
        }

        function test_webDAVFormByKeyboard() {
            const page = open("views/backup_and_restore", "backupAndRestoreView");
            if (page.model.hasTarget) {
                // A target from an earlier case: its form's Delete, by keyboard.
                findChild(host, "webDAVEditButton").forceActiveFocus();
                keyClick(Qt.Key_Space);
                tryVerify(() => findChild(host, "webDAVForm") !== null);
                const remove = findChild(findChild(host, "webDAVForm"), "webDAVDelete");
                tryVerify(() => remove.visible);
                remove.forceActiveFocus();
                keyClick(Qt.Key_Space);
                tryVerify(() => findChild(host, "webDAVForm") === null);
                tryCompare(Store.settings.davSetting, "value", null);
            }
            const bind = findChild(host, "webDAVBind");
            tryVerify(() => bind.visible);
            bind.forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "webDAVForm") !== null);
            const form = findChild(host, "webDAVForm");
            const address = findChild(findChild(form, "webDAVAddress"), "dialogTextArea");
            tryVerify(() => address.activeFocus);
            typeText("https://127.0.0.1:1/keys/");
            // Return in a field saves; the empty account is refused and the form stays.
            keyClick(Qt.Key_Return);
            verify(findChild(host, "webDAVForm") !== null);
            compare(Store.settings.davSetting.value, null);
            keyClick(Qt.Key_Tab);
            const account = findChild(findChild(form, "webDAVAccount"), "dialogTextArea");
            tryVerify(() => account.activeFocus);
            typeText("me");
            keyClick(Qt.Key_Tab);
            const password = findChild(form, "webDAVPassword");
            tryVerify(() => password.activeFocus);
            typeText("pw");
            keyClick(Qt.Key_Return);
            tryVerify(() => findChild(host, "webDAVForm") === null);
            tryCompare(Store.settings.davSetting.value, "uri", "https://127.0.0.1:1/keys/");
            compare(Store.settings.davSetting.value.user, "me");
            compare(Store.settings.davSetting.value.fileName, "backup.zip");
        }

        function test_runRowsByKeyboardAreDisabledWhileARunGoes() {
            const page = open("views/backup_and_restore", "backupAndRestoreView");
            const rows = ["localBackup", "localRestore", "webDAVBackup", "webDAVRestore"].map(n => findChild(host, n));
            const file = findChild(host, "fileDialog");
            // Local backup by keyboard: the archive is built, then the save dialog asks.
            rows[0].forceActiveFocus();
            keyClick(Qt.Key_Return);
            tryVerify(() => file.visible, 30000);
            verify(page.model.running);
            for (const row of rows)
                compare(row.enabled, false, row.objectName);
            // A disabled row takes no key: no second run, no second dialog.
            rows[1].forceActiveFocus();
            keyClick(Qt.Key_Return);
            compare(host.files.pending, 1);
            compare(findChild(host, "restoreOptionsDialog"), null);
            // Cancelled: the rows come back and nothing is shown.
            file.reject();
            tryCompare(page.model, "running", false);
            for (const row of rows)
                compare(row.enabled, true, row.objectName);
            compare(host.files.pending, 0);

            // Local restore by keyboard: the option dialog, then the open dialog.
            rows[1].forceActiveFocus();
            keyClick(Qt.Key_Return);
            let options = null;
            tryVerify(() => (options = findChild(host, "restoreOptionsDialog")) !== null);
            const onlyProfiles = findChild(options, "restoreOnlyProfiles");
            onlyProfiles.forceActiveFocus();
            keyClick(Qt.Key_Space);
            tryVerify(() => file.visible);
            compare(file.fileMode, FileDialog.OpenFile);
            file.reject();
            tryCompare(host.files, "pending", 0);
            tryCompare(page.model, "running", false);
        }
    }
}
