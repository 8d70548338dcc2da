import QtQuick

// The theme page with the palette dialog open, for the screenshot catalogue.
ThemeView {
    id: view

    Component.onCompleted: Qt.callLater(view.addColor)
}
