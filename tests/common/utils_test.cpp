/*
 * Checks the small helpers behind utils(), mainly as tables of input and expected output: labels,
 * versions, times, locales, download names and release notes. Random texts are checked by shape
 * and uniqueness instead, and coroutine results are collected with test::runTask.
 */
#include "app/common/utils.h"

#include "tests/common/qt_print.h"
#include "tests/common/task_util.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(Utils, OverwriteLabel) {
    // A closing number in parentheses is raised by one, otherwise "(1)" is added, so "Profile(1)
    // x" gains a second suffix. The longest number does not fit 64 bits and must still count up
    // correctly.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Profile", "Profile(1)"},
        {"Profile(1)", "Profile(2)"},
        {"Profile(99)", "Profile(100)"},
        {"Profile(100)", "Profile(101)"},
        {"(1)", "(2)"},
        {"Profile (a)", "Profile (a)(1)"},
        {"Profile(1) x", "Profile(1) x(1)"},
        {"", "(1)"},
        {"P(99999999999999999999999)", "P(100000000000000000000000)"},
    };
    for (const auto& [label, expected] : cases) {
        EXPECT_EQ(utils().getOverwriteLabel(label), expected) << label.toStdString();
    }
}

TEST(Utils, CompareVersions) {
    struct Case {
        QString a, b;
        int expected;
    };
    // Parts compare as numbers, so 1.10.0 is above 1.9.0, and absent parts count as 0. The number
    // after "+" decides last: 2.0.0 beats 1.9.9+99.
    const std::vector<Case> cases = {
        {"1.2.3+5", "1.2.3+10", -1}, {"1.2", "1.2.0", 0}, {"2.0.0", "1.9.9+99", 1},
        {"1.10.0", "1.9.0", 1},      {"1", "1.0.0+0", 0}, {"0.1.2", "0.1.10", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils().compareVersions(c.a, c.b), c.expected)
            << c.a.toStdString() << " vs " << c.b.toStdString();
    }
    for (const QString bad : {"v1.2.3", "1.x", "1.2.3+", "", "1..2"}) {
        EXPECT_THROW(utils().compareVersions(bad, "1.0.0"), std::invalid_argument) << bad.toStdString();
    }
}

TEST(Utils, TimeText) {
    // Milliseconds are cut off, not rounded: 59'999 stays at 59 seconds. Hours may pass 24, and
    // 3'600'000'000 ms, which is 1000 hours, is held at 999:59:59.
    const std::vector<std::pair<std::optional<std::int64_t>, QString>> cases = {
        {std::nullopt, "00:00:00"},   {0, "00:00:00"},
        {3'723'000, "01:02:03"},      {360'000'000, "100:00:00"},
        {3'600'000'000, "999:59:59"}, {3'599'999'999, "999:59:59"},
        {59'999, "00:00:59"},
    };
    for (const auto& [ms, expected] : cases) {
        EXPECT_EQ(utils().getTimeText(ms), expected);
    }
}

TEST(Utils, LocaleForString) {
    EXPECT_EQ(utils().getLocaleForString(std::nullopt), std::nullopt);
    EXPECT_EQ(utils().getLocaleForString(QString("en")), (LocaleCode{"en", std::nullopt, std::nullopt}));
    // With two parts the second is the country; a script is read only from the middle of three.
    EXPECT_EQ(utils().getLocaleForString(QString("zh_CN")), (LocaleCode{"zh", std::nullopt, "CN"}));
    EXPECT_EQ(utils().getLocaleForString(QString("zh_Hans_CN")), (LocaleCode{"zh", "Hans", "CN"}));
    EXPECT_EQ(utils().getLocaleForString(QString("a_b_c_d")), std::nullopt);
}

TEST(Utils, FileNameForDisposition) {
    // The encoded filename* wins over filename wherever it stands, and its percent codes are
    // decoded as UTF-8. Without the apostrophes that end its charset and language it is passed
    // over for the plain name. Parameter names ignore case, and a semicolon inside quotes does not
    // end the value.
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> cases = {
        {std::nullopt, std::nullopt},
        {"attachment", std::nullopt},
        {"attachment; filename=\"plain.yaml\"", "plain.yaml"},
        {"attachment; filename=bare.yaml", "bare.yaml"},
        {"attachment; filename*=UTF-8''%E4%B8%AD%20x.yaml; filename=\"fallback.yaml\"",
         QString::fromUtf8("中 x.yaml")},
        {"attachment; filename=\"fallback.yaml\"; filename*=UTF-8''enc.yaml", "enc.yaml"},
        {"attachment; filename*=noapostrophes.yaml; filename=\"fallback.yaml\"", "fallback.yaml"},
        {"attachment; FileName=\"a;b.yaml\"", "a;b.yaml"},
    };
    for (const auto& [header, expected] : cases) {
        EXPECT_EQ(utils().getFileNameForDisposition(header), expected)
            << header.value_or("<none>").toStdString();
    }
}

TEST(Utils, ReleaseBody) {
    EXPECT_TRUE(utils().parseReleaseBody(std::nullopt).isEmpty());
    // An item needs a dash, a space and some text. The empty item, "-no space" and "* other"
    // therefore drop out, while a dash in mid-line still yields "inline c".
    const QString body = "## Changes\r\n- fixed a\r\n-  spaced b\n- \n-no space\n* other\ntext - inline c\n";
    EXPECT_EQ(utils().parseReleaseBody(body), (QStringList{"fixed a", "spaced b", "inline c"}));
}

TEST(Utils, ShortTexts) {
    const QDateTime day(QDate(2025, 3, 7), QTime(23, 1, 2));
    EXPECT_EQ(utils().getBackupFileName(day), "BriselVPN_backup_2025-03-07.zip");
    EXPECT_EQ(utils().logFile(day), "BriselVPN_2025-03-07.log");
    EXPECT_EQ(utils().controlSingleActivator(), QKeyCombination(Qt::ControlModifier, Qt::Key_W));
}

TEST(Utils, RandomTexts) {
    const QRegularExpression idShape("^[0-9]{16,}[a-z]{8}$");
    // The fixed 4 is the UUID version digit, and [89ab] holds the variant bits.
    const QRegularExpression uuidShape(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    QSet<QString> ids;
    for (int i = 0; i < 200; ++i) {
        const QString id = utils().id();
        EXPECT_TRUE(idShape.match(id).hasMatch()) << id.toStdString();
        ids.insert(id);
        const QString uuid = utils().uuidV4();
        EXPECT_TRUE(uuidShape.match(uuid).hasMatch()) << uuid.toStdString();
        const QString text = utils().generateRandomString();
        EXPECT_GE(text.size(), 20);
        EXPECT_LE(text.size(), 200);
        for (const QChar c : text) {
            const bool ascii =
                (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
            // This range lies in the basic plane, so one QChar is one character and the size
            // limits count characters.
            const bool cjk = c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5;
            ASSERT_TRUE(ascii || cjk);
        }
    }
    // The set drops duplicates, so 200 entries mean that no id was repeated.
    EXPECT_EQ(ids.size(), 200);
}

TEST(Utils, LocalIpAddressChoice) {
    const QHostAddress v4a("192.168.1.5"), v4b("10.0.0.2"), v6("fe80::1");
    struct Case {
        std::vector<InterfaceAddresses> interfaces;
        QString expected;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{{"Ethernet", {}}, {"lo", {}}}, ""},
        // Wi-Fi first even when listed later; IPv4 before IPv6 within it.
        {{{"Ethernet", {v4b}}, {"Wi-Fi", {v6, v4a}}}, "192.168.1.5"},
        // Among non-Wi-Fi interfaces, one with IPv4 wins.
        {{{"vEthernet", {v6}}, {"Ethernet 2", {v4b}}}, "10.0.0.2"},
        // An empty Wi-Fi interface is skipped.
        {{{"WLAN 2", {}}, {"Ethernet", {v6}}}, "fe80::1"},
    };
    for (const auto& c : cases) {
        // The interfaces are passed in, so the result does not depend on the machine running the
        // test.
        EXPECT_EQ(Utils::pickLocalIpAddress(c.interfaces), c.expected);
    }
}

TEST(Utils, HandleWatchPassesResultsAndFailuresThrough) {
    auto value = []() -> QCoro::Task<int> { co_return 5; };
    EXPECT_EQ(test::runTask(utils().handleWatch(value)), 5);
    auto failing = []() -> QCoro::Task<int> {
        throw std::runtime_error("timeout");
        // Keeps the lambda a coroutine, so the exception is met when the task is awaited.
        co_return 0;
    };
    EXPECT_THROW(test::runTask(utils().handleWatch(failing)), std::runtime_error);
}

}  // namespace
}  // namespace brisel
