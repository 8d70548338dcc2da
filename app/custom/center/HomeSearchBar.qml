import QtQuick
import QtQuick.Controls
import Brisel.Custom.Center
import Brisel.Custom.Pages
import Brisel.Custom.Widget

// The web search bar: the field, the engine's logo and "搜索"; each of the
// three runs the search with the field's text (kept after the search).
Item {
    id: root

    required property HomeExtrasModel model
    readonly property alias text: field.text

    function asset(name) {
        return AccountPages.asset("assets/images/custom/" + name);
    }

    implicitHeight: 50 + 28

    Rectangle {
        x: 8
        y: 14
        width: root.width - 16
        height: 50
        radius: 26
        color: Qt.rgba(1, 1, 1, 0.5)

        Row {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 16

            EditionImage {
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                source: root.asset("ic_search.png")
                fallback: Component {
                    CenterIcon {
                        name: "search"
                    }
                }
            }
            Item {
                width: 10
                height: 1
            }
            TextField {
                id: field

                objectName: "searchField"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 20 - 10 - 56 - 8 - searchText.width
                placeholderText: "搜索应用/热门事件"
                placeholderTextColor: "grey"
                font.pixelSize: 14
                color: "black"
                Accessible.name: searchText.text
                Accessible.description: placeholderText
                padding: 0
                topInset: 0
                bottomInset: 0
                background: Item {}
                inputMethodHints: Qt.ImhNoPredictiveText
                EnterKey.type: Qt.EnterKeySearch
                onAccepted: root.model.search(text)
            }
            EditionImage {
                anchors.verticalCenter: parent.verticalCenter
                width: 56
                height: 18
                source: root.asset("ic_search_google.png")
                fallback: Component {
                    Text {
                        text: "Google"
                        font.bold: true
                        font.pixelSize: 14
                        verticalAlignment: Text.AlignVCenter
                    }
                }
                TapControl {
                    anchors.fill: parent
                    // The engine's logo runs the search as "搜索" does; one
                    // stop of the Tab chain is enough.
                    activeFocusOnTab: false
                    text: searchText.text
                    onActivated: root.model.search(field.text)
                }
            }
            Item {
                width: 8
                height: 1
            }
            Text {
                id: searchText

                anchors.verticalCenter: parent.verticalCenter
                text: "搜索"
                font.pixelSize: 14
                TapControl {
                    anchors.fill: parent
                    text: searchText.text
                    onActivated: root.model.search(field.text)
                }
            }
        }
    }
}
