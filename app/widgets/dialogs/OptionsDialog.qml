import QtQuick
import QtQuick.Controls
import Brisel.Widgets

// Picks one of `options`: a tap on a row closes with its option; a tap on
// the chosen option's indicator clears the choice and closes with nothing.
// Opens scrolled to the chosen row.
CommonDialog {
    id: root

    property var options: []
    property var value
    property var textBuilder: v => String(v)
    readonly property int chosen: DialogRules.indexOf(root.options, root.value)

    function close(result) {
        root.SheetProvider.nestedPop(result);
    }

    objectName: "optionsDialog"
    contentLeftPadding: 8
    contentRightPadding: 8
    contentTopPadding: 16
    contentBottomPadding: 16

    ListView {
        id: list

        objectName: "optionsList"
        width: parent ? parent.width : 0
        height: Math.min(list.contentHeight, root.contentMaxHeight)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.options
        currentIndex: root.chosen
        keyNavigationEnabled: true
        focus: true

        delegate: ListItem {
            required property var modelData
            required property int index

            objectName: "option" + index
            width: ListView.view.width
            form: ListItemForm.Radio
            title: root.textBuilder(modelData)
            radioChecked: index === root.chosen
            tapAction: () => root.close(modelData)
            onRadioToggled: checked => root.close(checked ? modelData : undefined)
        }

        ScrollBar.vertical: ScrollBar {}

        Component.onCompleted: {
            if (root.chosen >= 0)
                Qt.callLater(() => list.positionViewAtIndex(root.chosen, ListView.Beginning));
        }
    }
}
