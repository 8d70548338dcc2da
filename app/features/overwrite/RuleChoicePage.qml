import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.L10n
import Brisel.Theme
import Brisel.Widgets

// One choice page of the rule editor (type, target, rule set, sub-rule):
// the values in order, the rule's current one checked. A press writes the
// value into the rule and goes back to the form; back changes nothing.
FocusScope {
    id: root

    required property EditorSession session
    property var sheet: null
    property int page: RuleChoiceModel.Type
    readonly property real heightShare: 0.7

    objectName: "ruleChoicePage"
    implicitHeight: 560

    RuleChoiceModel {
        id: choices

        page: root.page
        session: root.session
    }

    SheetPageBar {
        id: bar

        width: parent.width
        title: L10n.revision >= 0 ? L10n.tr(choices.titleKey) : ""
        onLeading: root.session.back()
    }

    NullStatus {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: choices.count === 0 && choices.emptyKey.length > 0
        label: L10n.revision >= 0 && choices.emptyKey.length > 0 ? L10n.tr(choices.emptyKey) : ""
        illustration: Component {
            EmptyIllustration {
                kind: "data"
            }
        }
    }

    ListView {
        id: list

        objectName: "ruleChoiceList"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        visible: choices.count > 0
        model: choices
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        bottomMargin: 20
        clip: true
        focus: true
        boundsBehavior: Flickable.DragOverBounds
        keyNavigationEnabled: true

        delegate: Loader {
            id: slot

            required property int index
            required property bool header
            required property string title
            required property string subtitle
            required property bool checked
            required property int position

            width: ListView.view.width
            sourceComponent: slot.header ? headerRow : choiceRow

            Component {
                id: headerRow

                Text {
                    topPadding: 16
                    bottomPadding: 8
                    leftPadding: 4
                    text: slot.title
                    font: Theme.font("titleSmall")
                    color: Theme.primary
                    elide: Text.ElideRight
                }
            }

            Component {
                id: choiceRow

                DecorationListItem {
                    objectName: "ruleChoice"
                    ItemPositionProvider.position: slot.position
                    title: slot.title
                    subtitle: slot.subtitle
                    isSelected: slot.checked
                    onPressedRow: {
                        choices.choose(slot.index);
                        root.session.back();
                    }
                    trailing: Component {
                        Icon {
                            visible: slot.checked
                            name: "check"
                            size: 20
                            color: Theme.primary
                        }
                    }
                }
            }
        }
    }
}
