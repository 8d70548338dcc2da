import QtQuick
import QtTest
import Brisel.L10n

Item {
    id: root

    Text { id: translated; text: qsTrId("settings") }
    Text { id: withArgument; text: qsTrId("emptyTip").arg("Port") }
    Text { id: counted; text: qsTrId("minutesAgo", 5) }
    Text { id: looked; text: L10n.revision, L10n.tr("direct") }
    Text { id: filled; text: L10n.revision, L10n.tr("minutesAgo", 1) }

    TestCase {
        name: "LanguageSwitch"

        function cleanup() {
            L10n.language = "en"
        }

        function test_boundTextsFollowTheLanguage() {
            L10n.language = "en"
            compare(L10n.localeName, "en")
            compare(translated.text, "Settings")
            compare(withArgument.text, "Port cannot be empty")
            compare(counted.text, "5 minutes ago")
            compare(looked.text, "Direct")
            compare(filled.text, "1 minute ago")

            L10n.language = "zh_CN"
            compare(L10n.localeName, "zh_CN")
            compare(translated.text, "设置")
            compare(withArgument.text, "Port不能为空")
            compare(counted.text, "5 分钟前")
            compare(looked.text, "直连")
            compare(filled.text, "1 分钟前")
        }

        function test_followingTheSystemResolvesToASupportedLanguage() {
            // The test runs with a German system locale, which no catalogue
            // serves: the views fall back to the first language, English.
            L10n.language = "zh_CN"
            L10n.language = ""
            compare(L10n.localeName, "en")
            compare(translated.text, "Settings")
        }

        function test_runTimeKeysAndLanguageNames() {
            L10n.language = "zh_CN"
            compare(L10n.tr("noSuchKey"), "noSuchKey")
            compare(["en", "ja", "ru", "zh_CN"].map(name => L10n.tr(name)), ["英语", "日语", "俄语", "中文简体"])
            compare(L10n.tr("secondsCount", 30), "30 秒")
            // A plural asked without a count is not evaluated.
            compare(qsTrId("daysAgo"), "daysAgo")
            compare(qsTrId("daysAgo", 3), "3 天前")
        }
    }
}
