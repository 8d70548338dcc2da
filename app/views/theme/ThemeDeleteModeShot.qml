import QtQuick

// The theme page in delete mode, for the screenshot catalogue.
ThemeView {
    id: view

    Component.onCompleted: view.model.markSwatch(2)
}
