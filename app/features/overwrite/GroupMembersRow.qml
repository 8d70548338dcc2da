import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brisel.Features.Overwrite
import Brisel.Theme
import Brisel.Widgets

// The members and providers rows of the group editor: a warning when some
// entry is unknown to the profile (the row in the invalid look), else a
// check mark when the group includes everything, else the entry count;
// then a forward arrow.
RuleFormRow {
    id: root

    property string status: "count"
    property int number: 0
    property string abnormalMessage

    arrow: true
    invalid: root.status === "invalid"
    trailing: Component {
        Item {
            implicitWidth: statusLoader.implicitWidth
            implicitHeight: statusLoader.implicitHeight

            Loader {
                id: statusLoader

                sourceComponent: root.status === "invalid" ? warning : (root.status === "all" ? check : count)
            }

            Component {
                id: warning

                InfoMessageButton {
                    objectName: "membersAbnormal"
                    message: root.abnormalMessage
                }
            }

            Component {
                id: check

                Icon {
                    objectName: "membersAll"
                    name: "check_circle"
                    size: Theme.ap(20)
                    color: Theme.harmonized("#4CAF50", Theme.primary)
                }
            }

            Component {
                id: count

                Rectangle {
                    objectName: "membersCount"
                    implicitWidth: Math.max(32, label.implicitWidth + 8)
                    implicitHeight: Theme.bodySmallHeight + 6
                    radius: 14
                    color: Theme.surfaceContainerHighest

                    Text {
                        id: label

                        anchors.centerIn: parent
                        text: String(root.number)
                        font: Theme.font("bodySmall")
                        color: Theme.onSurface
                    }
                }
            }
        }
    }
}
