import QtQuick

// A plain titled page.
CommonScaffold {
    isLoading: false
}
