import QtQuick
import Brisel.Views.Config

// The ports dialog with its extra fields shown, for the screenshot catalogue.
PortsDialogShot {
    expanded: true
}
