import QtQuick
import QtTest
import Brisel.State

Item {
    id: root
    width: 300
    height: 300

    Text {
        id: locale
        text: driver.settings.appSetting.value.locale || "system"
    }

    ListView {
        id: logs
        anchors.fill: parent
        model: driver.transient.logsModel
        delegate: Text {
            text: model.Payload
        }
    }

    TestCase {
        name: "Providers"
        when: windowShown

        function test_textFollowsASettingsCellChangedInCpp() {
            compare(locale.text, "system")
            driver.setLocale("ja")
            compare(locale.text, "ja")
        }

        function test_listFollowsTheLogsModel() {
            compare(logs.count, 0)
            driver.addLog("first line")
            driver.addLog("second line")
            compare(logs.count, 2)
            compare(driver.transient.logsModel.get(1, "Payload"), "second line")
        }
    }
}
