import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtTest
import Brisel.L10n
import Brisel.Widgets

// The file dialogs of the window's layer: a request opens Qt Quick's file or
// folder dialog at its folder, and its end is handed back.
Item {
    id: top

    width: 800
    height: 600

    WindowHost {
        id: host

        anchors.fill: parent
        focus: true
    }

    TestCase {
        id: tc

        name: "Files"
        when: windowShown

        property var result: "unset"

        function init() {
            tc.result = "unset";
        }

        function cleanup() {
            const file = findChild(host, "fileDialog");
            const folder = findChild(host, "folderDialog");
            if (file.visible)
                file.reject();
            if (folder.visible)
                folder.reject();
            tryCompare(host.files, "pending", 0);
        }

        function pick(request) {
            host.files.pick(request).then(v => tc.result = v === undefined ? "none" : v);
        }

        // This test's own folder and file, which exist.
        readonly property url here: Qt.resolvedUrl(".")
        readonly property url me: Qt.resolvedUrl("tst_files.qml")

        function pathOf(url) {
            return decodeURIComponent(String(url).replace(/^file:\/\//, "")).replace(/\/$/, "");
        }

        function test_openShowsTheRequestAndHandsTheFileBack() {
            pick({mode: "open", folder: pathOf(tc.here), nameFilters: ["Views (*.qml)"]});
            const dialog = findChild(host, "fileDialog");
            tryVerify(() => dialog.visible);
            compare(dialog.fileMode, FileDialog.OpenFile);
            compare(pathOf(dialog.currentFolder), pathOf(tc.here));
            compare(dialog.nameFilters, ["Views (*.qml)"]);
            // As the dialog ends when the user has chosen the file.
            dialog.selectedFile = tc.me;
            dialog.accepted();
            dialog.close();
            tryCompare(tc, "result", pathOf(tc.me));
            tryVerify(() => !dialog.visible);
            compare(host.files.pending, 0);
        }

        function test_saveProposesTheNameAndACancelGivesNothing() {
            pick({mode: "save", folder: "/tmp", fileName: "日志.log"});
            const dialog = findChild(host, "fileDialog");
            tryVerify(() => dialog.visible);
            compare(dialog.fileMode, FileDialog.SaveFile);
            compare(dialog.acceptLabel, L10n.tr("save"));
            compare(String(dialog.selectedFile), "file:///tmp/日志.log");
            dialog.reject();
            tryCompare(tc, "result", "none");
        }

        function test_requestsFollowEachOther() {
            const results = [];
            host.files.pick({mode: "folder", folder: "/tmp"}).then(v => results.push(v));
            host.files.pick({mode: "open", folder: "/tmp"}).then(v => results.push(v === undefined ? "none" : v));
            compare(host.files.pending, 2);
            const folder = findChild(host, "folderDialog");
            const file = findChild(host, "fileDialog");
            tryVerify(() => folder.visible);
            verify(!file.visible);
            folder.selectedFolder = "file:///tmp";
            folder.accepted();
            folder.close();
            tryVerify(() => file.visible);
            file.reject();
            tryCompare(results, "length", 2);
            compare(results, ["/tmp", "none"]);
        }

        function test_aDialogClosedWithoutAnAnswerEndsWithNothing() {
            pick({mode: "folder", folder: "/tmp"});
            const dialog = findChild(host, "folderDialog");
            tryVerify(() => dialog.visible);
            dialog.close();
            tryCompare(tc, "result", "none");
            compare(host.files.pending, 0);
        }
    }
}
