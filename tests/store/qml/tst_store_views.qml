import QtQuick
import QtTest
import Brisel.Store

Item {
    width: 300
    height: 400

    Text {
        id: port
        text: Store.settings.patchTandrelConfig.value["mixed-port"]
    }

    ListView {
        id: list
        anchors.fill: parent
        model: Store.profilesModel
        delegate: Text {
            required property string label
            text: label
        }
    }

    TestCase {
        name: "StoreViews"
        when: windowShown

        function test_a_text_follows_a_settings_cell_changed_in_cpp() {
            compare(port.text, "7890")
            fixture.setMixedPort(7000)
            compare(port.text, "7000")
        }

        function test_a_list_follows_profiles_changed_in_cpp() {
            compare(list.count, 0)
            fixture.putProfile("home")
            tryCompare(list, "count", 1)
            fixture.putProfile("work")
            tryCompare(list, "count", 2)
            list.forceLayout()
            compare(list.itemAtIndex(0).text, "work")
            fixture.renameFirstProfile("office")
            tryCompare(list.itemAtIndex(0), "text", "office")
            compare(Store.profiles.value.length, 2)
        }
    }
}
