import QtQuick
import QtQuick.Dialogs
import Brisel.L10n
import Brisel.Widgets

// Shows the file dialog host's current request in Qt Quick's file dialog
// (open or save) or folder dialog, and hands the chosen place back.
Item {
    id: root

    required property FileDialogHost host
    // The shown dialog has not ended yet (each ends its request once).
    property bool waiting: false

    function finish(url) {
        if (!root.waiting)
            return;
        root.waiting = false;
        if (url === undefined)
            root.host.reject();
        else
            root.host.accept(url);
    }

    FileDialog {
        id: fileDialog

        objectName: "fileDialog"
        parentWindow: root.Window.window
        fileMode: root.host.mode === "save" ? FileDialog.SaveFile : FileDialog.OpenFile
        // Empty: the dialog's own "Open".
        acceptLabel: root.host.mode === "save" ? L10n.tr("save") : ""
        nameFilters: root.host.nameFilters
        onAccepted: root.finish(fileDialog.selectedFile)
        onRejected: root.finish(undefined)
        onVisibleChanged: {
            if (!visible)
                Qt.callLater(root.closed);
        }
    }

    FolderDialog {
        id: folderDialog

        objectName: "folderDialog"
        parentWindow: root.Window.window
        onAccepted: root.finish(folderDialog.selectedFolder)
        onRejected: root.finish(undefined)
        onVisibleChanged: {
            if (!visible)
                Qt.callLater(root.closed);
        }
    }

    // A dialog that went without an answer (its accepted or rejected signal
    // comes after it hides) ends its request with nothing; then the next
    // request opens.
    function closed() {
        if (!fileDialog.visible && !folderDialog.visible)
            root.finish(undefined);
        root.showCurrent();
    }

    // The next request opens once the previous dialog has gone.
    function showCurrent() {
        if (!root.host.active || root.waiting || fileDialog.visible || folderDialog.visible)
            return;
        root.waiting = true;
        if (root.host.mode === "folder") {
            folderDialog.currentFolder = root.host.folder;
            folderDialog.open();
        } else {
            fileDialog.currentFolder = root.host.folder;
            if (root.host.mode === "save")
                fileDialog.selectedFile = root.host.proposedFile;
            fileDialog.open();
        }
    }

    Connections {
        target: root.host

        function onCurrentChanged() {
            Qt.callLater(root.showCurrent);
        }
    }

    Component.onCompleted: root.showCurrent()
}
