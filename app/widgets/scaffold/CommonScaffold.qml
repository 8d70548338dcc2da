import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// The frame of a page: an app bar 56 high with the loading line along its
// bottom edge and an optional search mode, keyword chips above the body,
// and an optional floating button that collapses to its icon while the body
// scrolls towards its end. Search, loading, chips and the button each live
// in the ScaffoldState, so the body is never made again for them.
PageFocusScope {
    id: root

    property string title
    property bool isLoading: false
    // The app bar's actions (after the search button).
    property list<Item> actions
    // A custom app bar in place of the built one.
    property Component appBar
    property Component floatingActionButton
    // Search: enabled, and the search button added by the scaffold.
    property bool searchEnabled: false
    property bool autoAddSearch: false
    // Report the keyword list (keywordsUpdated) after the first frame and
    // after each change.
    property bool reportsKeywords: false
    // The body's list; its user scrolling folds the floating button.
    property Flickable scrollTarget
    readonly property alias scaffold: scaffoldState
    readonly property RouteHandle route: RouteScope.effectiveRoute
    default property alias body: bodyHolder.data

    signal search(string text)
    signal keywordsUpdated(var keywords)

    function addKeyword(keyword: string) {
        scaffoldState.addKeyword(keyword);
    }

    function handleExitSearching() {
        scaffoldState.exitSearching();
    }

    focus: true

    ScaffoldState {
        id: scaffoldState

        searchEnabled: root.searchEnabled
        autoAddSearch: root.autoAddSearch
        loading: root.isLoading
        reportsKeywords: root.reportsKeywords
        route: root.route
        onSearch: text => root.search(text)
        onKeywordsUpdated: keywords => root.keywordsUpdated(keywords)
    }

    BackLayerScope {
        objectName: "searchLayer"
        active: scaffoldState.searching
        onBack: scaffoldState.exitSearching()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: barRegion

            Layout.fillWidth: true
            Layout.preferredHeight: 56
            z: 1

            Loader {
                anchors.fill: parent
                active: root.appBar !== null
                sourceComponent: root.appBar
            }

            Rectangle {
                id: builtBar

                objectName: "appBar"
                visible: root.appBar === null
                anchors.fill: parent
                color: scaffoldState.searching ? "white" : Theme.surface

                Behavior on color {
                    ColorAnimation {
                        duration: 200
                    }
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 4
                    spacing: 4

                    IconButton {
                        objectName: "barBack"
                        visible: scaffoldState.searching || (root.route !== null && root.route.impliesBack)
                        iconName: "arrow_back"
                        text: "back"
                        iconColor: scaffoldState.searching ? "grey" : Theme.onSurfaceVariant
                        onClicked: {
                            if (scaffoldState.searching)
                                scaffoldState.popSearchLayer();
                            else if (root.route)
                                root.route.back();
                        }
                    }

                    Text {
                        objectName: "barTitle"
                        visible: !scaffoldState.searching
                        Layout.fillWidth: true
                        Layout.leftMargin: 12
                        text: root.title
                        elide: Text.ElideRight
                        font: Theme.font("titleLarge")
                        color: Theme.onSurface
                    }

                    TextField {
                        id: searchField

                        objectName: "searchField"
                        visible: scaffoldState.searching
                        Layout.fillWidth: true
                        placeholderText: L10n.revision >= 0 ? L10n.tr("search") : ""
                        maximumLength: scaffoldState.maxSearchLength
                        font: Theme.font("titleLarge")
                        background: Item {}
                        text: scaffoldState.searchText
                        onTextEdited: scaffoldState.setSearchText(text)
                        onVisibleChanged: {
                            if (visible)
                                forceActiveFocus();
                        }
                    }

                    IconButton {
                        objectName: "searchButton"
                        visible: scaffoldState.showSearchButton
                        iconName: "search"
                        text: "search"
                        onClicked: scaffoldState.enterSearch()
                    }

                    Row {
                        objectName: "barActions"
                        visible: !scaffoldState.searching
                        spacing: 4
                        children: root.actions
                    }

                    IconButton {
                        objectName: "searchClose"
                        visible: scaffoldState.searching
                        iconName: "close"
                        text: "clear"
                        iconColor: "grey"
                        onClicked: scaffoldState.clearPressed()
                    }

                    Item {
                        implicitWidth: 8
                    }
                }
            }

            ProgressBar {
                objectName: "loadingLine"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: scaffoldState.loading
                indeterminate: scaffoldState.loading && root.ViewLifecycle.shown
            }
        }

        Flow {
            id: keywordArea

            objectName: "keywordArea"
            visible: scaffoldState.keywords.length > 0
            Layout.fillWidth: true
            padding: 16
            spacing: 8

            Repeater {
                model: scaffoldState.keywords

                CommonChip {
                    required property string modelData

                    type: 1
                    label: modelData
                    onActivated: scaffoldState.deleteKeyword(modelData)
                }
            }
        }

        Item {
            id: bodyHolder

            objectName: "scaffoldBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
        }
    }

    Loader {
        objectName: "floatingButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        active: root.floatingActionButton !== null
        sourceComponent: root.floatingActionButton
        FabExtendedProvider.extended: scaffoldState.fabExtended
    }

    // The user's own scrolling of the body folds and unfolds the button.
    Connections {
        target: root.scrollTarget
        enabled: root.floatingActionButton !== null && root.scrollTarget !== null

        property real lastY: 0

        function onMovementStarted() {
            lastY = root.scrollTarget.contentY;
        }

        function onContentYChanged() {
            if (!root.scrollTarget.moving)
                return;
            scaffoldState.userScrolled(root.scrollTarget.contentY - lastY);
            lastY = root.scrollTarget.contentY;
        }
    }

    Component.onCompleted: Qt.callLater(scaffoldState.firstFrameDrawn)
}
