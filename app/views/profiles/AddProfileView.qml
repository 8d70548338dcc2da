import QtQuick
import QtQuick.Controls
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets
import Brisel.Pages.Editor
import Brisel.Views.Profiles

// The three ways to add a profile: a QR code in an image, a file, an address.
AdaptiveSheetScaffold {
    id: root

    function askUrl() {
        Hosts.dialogs.dialog(Qt.resolvedUrl("qrc:/qt/qml/Brisel/Widgets/InputDialog.qml"), {
            title: L10n.tr("importFromURL"),
            labelText: L10n.tr("url"),
            value: "",
            maxLength: 2048,
            validator: urlCheck
        }).then(url => {
            if (typeof url === "string" && url.length > 0)
                adder.addFromUrl(url);
        });
    }

    objectName: "addProfileView"
    title: L10n.revision >= 0 ? L10n.tr("addProfile") : ""
    implicitWidth: 360

    AddProfileView {
        id: adder
    }

    UrlFieldValidator {
        id: urlCheck
    }

    Column {
        width: parent.width
        topPadding: 8

        Repeater {
            model: [
                {key: "qrcode", desc: "qrcodeDesc", icon: "qr_code"},
                {key: "file", desc: "fileDesc", icon: "upload_file"},
                {key: "url", desc: "urlDesc", icon: "cloud_download"}
            ]

            ListItem {
                id: row

                required property var modelData

                objectName: "addProfile_" + modelData.key
                width: parent.width
                title: L10n.revision >= 0 ? L10n.tr(modelData.key) : ""
                subtitle: L10n.revision >= 0 ? L10n.tr(modelData.desc) : ""
                leading: Component {
                    Icon {
                        name: row.modelData.icon
                    }
                }
                tapAction: () => {
                    if (row.modelData.key === "qrcode")
                        adder.addFromQrCode();
                    else if (row.modelData.key === "file")
                        adder.addFromFile();
                    else
                        root.askUrl();
                }
            }
        }
    }
}
