// The core settings pages' checks and formats as tables: whole numbers,
// the five ports, keep-alive, test URL, geo interval and address, Wi-Fi
// names, the user-agent choice, the geo file details and the DNS listener.

#include "app/views/config/rules/core_settings_rules.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/message_state.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

namespace brisel {
namespace {

using namespace core_settings;

// Runs the rule functions behind the core settings pages on plain values and compares what they
// return, with no settings store involved. The field checks share one convention: they return the
// message to show, and an empty string means the input is accepted. Expected messages are English
// literals, so the fixture loads that locale and keeps a message state bound for as long as each
// test runs. Opening, storing and editing rules return small results, where an empty optional
// means there is nothing to store.
class CoreSettingsRules : public ::testing::Test {
  protected:
    CoreSettingsRules() { AppLocalizations::load(Locale::fromString(QStringLiteral("en"))); }
    l10n::MessageState messages_;
    // Must stay below messages_: it is built from that member, and since members are destroyed in
    // reverse order the binding ends before the state goes away.
    const l10n::ScopedMessageState bound_{messages_};
};

TEST_F(CoreSettingsRules, WholeNumbersAreRead64Bit) {
    // The whole text must be one signed decimal number. Blanks around it and a plus sign are
    // accepted, and a leading zero does not mean octal, so "07890" is 7890. One past INT64_MAX
    // gives no value instead of wrapping, while 4294967296, which is 2^32, shows that nothing is
    // cut to 32 bits. Digits outside ASCII are refused.
    const std::pair<QString, std::optional<std::int64_t>> cases[] = {
        {"0", 0},
        {"-5", -5},
        {"+7", 7},
        {" 12 ", 12},
        {"07890", 7890},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"4294967296", 4294967296LL},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.5", std::nullopt},
        {"12a", std::nullopt},
        {"١٢", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parseWhole(text), want) << text.toStdString();
}

TEST_F(CoreSettingsRules, PortsTable) {
    const QString conflict = QStringLiteral("Please enter a different port");
    struct Row {
        PortTexts texts;
        PortErrors want;
    };
    // The texts and the errors share one order: mixed port first, then port and socks port, with
    // the tproxy port last. Both ends of the range are allowed, so 1024 and 49151 pass while 1023
    // and 49152 fail. Zeros never conflict with each other, as the first row shows, but two equal
    // ports put the message on both fields.
    const Row rows[] = {
        {{"7890", "0", "0", "0", "0"}, {}},
        // Mixed port 0 is refused, any other 0 turns its port off.
        {{"0", "0", "0", "0", "0"}, {"Mixed Port must be between 1024 and 49151", "", "", "", ""}},
        {{"1024", "49151", "0", "0", "0"}, {}},
        {{"1023", "49152", "0", "0", "0"},
         {"Mixed Port must be between 1024 and 49151", "Port must be between 1024 and 49151", "", "", ""}},
        {{"", "x", "0", "0", "0"}, {"Mixed Port cannot be empty", "Port must be a number", "", "", ""}},
        // Conflicts between any two fields; numbers, not texts, compared.
        {{"7890", "0", "7890", "0", "0"}, {conflict, "", conflict, "", ""}},
        {{"7890", "07890", "0", "0", "0"}, {conflict, conflict, "", "", ""}},
        {{"7890", "0", "0", "8000", "8000"}, {"", "", "", conflict, conflict}},
        // A hidden field is checked as well.
        {{"7890", "0", "0", "0", "99999"}, {"", "", "", "", "Tproxy Port must be between 1024 and 49151"}},
        {{"7890", "0", "", "0", "0"}, {"", "", "Socks Port cannot be empty", "", ""}},
    };
    for (const Row& row : rows) {
        const PortErrors got = portErrors(row.texts);
        // Every slot is compared, so a row also fixes which fields must stay without a message.
        for (int i = 0; i < kPortFieldCount; ++i)
            EXPECT_EQ(got[i], row.want[i]) << row.texts[0].toStdString() << "/" << row.texts[i].toStdString();
        EXPECT_EQ(portsValid(got), portsValid(row.want));
    }
}

TEST_F(CoreSettingsRules, FieldChecksTable) {
    struct Row {
        // A function pointer lets the four checks share one table, as each takes the text and
        // returns the message.
        QString (*check)(const QString&);
        QString text;
        QString want;
    };
    // The limits differ by field. Keep-alive takes zero, negative and more than 32-bit numbers,
    // while the geo interval must be above 0. The test URL needs a scheme and a host but may be
    // ftp; the geo address refuses ftp and file.
    const Row rows[] = {
        {keepAliveError, "", "Interval cannot be empty"},
        {keepAliveError, "abc", "Interval must be a number"},
        {keepAliveError, "0", ""},
        {keepAliveError, "-15", ""},
        {keepAliveError, "9999999999", ""},
        {testUrlError, "", "Test url cannot be empty"},
        {testUrlError, "www.example.org", "Test url must be a url"},
        {testUrlError, "http://", "Test url must be a url"},
        {testUrlError, "ftp://files.example.org/x", ""},
        {testUrlError, "https://www.gstatic.com/generate_204", ""},
        {geoIntervalError, "", "Auto Update Interval cannot be empty"},
        {geoIntervalError, "1h", "Auto Update Interval must be a number"},
        {geoIntervalError, "0", "Auto update interval must be greater than 0"},
        {geoIntervalError, "-3", "Auto update interval must be greater than 0"},
        {geoIntervalError, "48", ""},
        {geoUrlError, "", "cannot be empty"},
        {geoUrlError, "example.org/geoip.dat", "must be a url"},
        {geoUrlError, "ftp://example.org/geoip.dat", "must be a url"},
        {geoUrlError, "file:///etc/passwd", "must be a url"},
        {geoUrlError, "https://example.org/geoip.dat", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(row.check(row.text), row.want) << row.text.toStdString();
}

TEST_F(CoreSettingsRules, WifiNamesAddAndEdit) {
    const QStringList list{"a", "b", "c"};
    // The last argument is the name being edited; without one the check is for an added name.
    EXPECT_EQ(ssidError(list, "", std::nullopt), QStringLiteral("SSID cannot be empty"));
    EXPECT_EQ(ssidError(list, "b", std::nullopt), QStringLiteral("Current SSID already exists"));
    // A name under edit does not clash with itself, so confirming it unchanged gives no error.
    EXPECT_EQ(ssidError(list, "b", QStringLiteral("b")), QString());
    // Names are compared exactly, blanks included, so " b" is a different network from "b".
    EXPECT_EQ(ssidError(list, " b", std::nullopt), QString());
    // An edited name moves to the end; an unchanged one changes nothing.
    EXPECT_EQ(ssidsAfterEdit(list, QStringLiteral("a"), QStringLiteral("z")), (QStringList{"b", "c", "z"}));
    EXPECT_EQ(ssidsAfterEdit(list, QStringLiteral("a"), QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(ssidsAfterEdit(list, std::nullopt, std::nullopt), std::nullopt);
    // Adding to a list that already holds a name twice also drops the repeat, and the new name
    // keeps its blanks.
    EXPECT_EQ(ssidsAfterEdit({"a", "a", "b"}, std::nullopt, QStringLiteral(" a ")),
              (QStringList{"a", "b", " a "}));
}

TEST_F(CoreSettingsRules, UserAgentChoice) {
    const QString preset = uaPresets().at(1);
    // Opening: Default, a preset, or the custom row holding the agent.
    EXPECT_EQ(uaOpening(std::nullopt, "remembered").group, QString());
    // The remembered text fills the custom field even when another row is chosen, ready for
    // switching to it.
    EXPECT_EQ(uaOpening(std::nullopt, "remembered").customText, QStringLiteral("remembered"));
    EXPECT_EQ(uaOpening(preset, "remembered").group, preset);
    EXPECT_EQ(uaOpening(QStringLiteral("Mine/2"), "remembered").group, QLatin1String(kCustomUa));
    // A stored agent that is no preset wins over the remembered text.
    EXPECT_EQ(uaOpening(QStringLiteral("Mine/2"), "remembered").customText, QStringLiteral("Mine/2"));
    // Storing: a custom text trimmed into both; Default none.
    const UaWrite custom = uaWrite(QStringLiteral("  Mine/2 \t"), true);
    EXPECT_EQ(custom.customUserAgent, QStringLiteral("Mine/2"));
    EXPECT_EQ(custom.globalUa, QStringLiteral("Mine/2"));
    const UaWrite byDefault = uaWrite(QString(), false);
    // No value here means there is no new text to remember, which is different from storing an
    // empty one.
    EXPECT_EQ(byDefault.customUserAgent, std::nullopt);
    EXPECT_EQ(byDefault.globalUa, std::nullopt);
    EXPECT_EQ(uaWrite(preset, false).globalUa, preset);
    EXPECT_EQ(uaCustomError(QLatin1String(kCustomUa), "   "), QStringLiteral("User-Agent cannot be empty"));
    // Only the custom row needs a text; with a preset chosen the empty field is ignored.
    EXPECT_EQ(uaCustomError(preset, ""), QString());
}

TEST_F(CoreSettingsRules, FileDetails) {
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-15T10:00:00Z"), Qt::ISODate);
    // Units step by 1024: 1,572,864 / 1,048,576 is 1.5. A whole result shows no decimal, and 1000
    // stays in bytes because it is below one step.
    EXPECT_EQ(sizeText(1'572'864), QStringLiteral("1.5MB"));
    EXPECT_EQ(sizeText(1024), QStringLiteral("1KB"));
    EXPECT_EQ(sizeText(1000), QStringLiteral("1000B"));
    // The LL suffix matters, as shifting a 32-bit int by 40 would be undefined.
    EXPECT_EQ(sizeText(5LL << 40), QStringLiteral("5TB"));
    // The same rounding as every other amount shown: 1.25 MB is "1.3MB".
    EXPECT_EQ(sizeText(1'310'720), QStringLiteral("1.3MB"));
    // A negative size is shown as zero bytes.
    EXPECT_EQ(sizeText(-1), QStringLiteral("0B"));
    // The current time is passed in, so the age of 180 seconds reads the same whenever the test
    // runs.
    EXPECT_EQ(fileDetails(1'572'864, now.addSecs(-180), now), QStringLiteral("1.5MB  \u00b7  3 minutes ago"));
    // A date within 1970 is shown as unknown instead of as an age of decades.
    EXPECT_EQ(
        fileDetails(10, QDateTime::fromString(QStringLiteral("1970-06-01T00:00:00Z"), Qt::ISODate), now),
        QStringLiteral("10B  \u00b7  Unknown"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("GEOIP.dat"));
    // The file does not exist yet, which gives an empty text and not an error.
    EXPECT_EQ(fileDetailsAt(path, now), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
    file.close();
    // Setting a file time needs an open file. ReadWrite keeps the 2048 bytes, where WriteOnly
    // would truncate them, and the earlier close has already flushed the data, so no late write
    // moves the time again.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromString(QStringLiteral("1969-01-01T00:00:00Z"), Qt::ISODate),
                                 QFileDevice::FileModificationTime));
    file.close();
    // A time before 1970 is unknown as well, while the size is still read from the file.
    EXPECT_EQ(fileDetailsAt(path, now), QStringLiteral("2KB  \u00b7  Unknown"));
}

TEST_F(CoreSettingsRules, ListenAddressesThatAnswerTheNetwork) {
    // The wildcard address of either IP version, or no host before the colon, counts as all
    // interfaces. One specific address does not, even a private network one such as 192.168.1.2.
    const std::pair<QString, bool> cases[] = {
        {"0.0.0.0:1053", true},    {"[::]:53", true},   {":1053", true},
        {"127.0.0.1:1053", false}, {"[::1]:53", false}, {"192.168.1.2:53", false},
    };
    for (const auto& [listen, all] : cases) EXPECT_EQ(listenBindsAll(listen), all) << listen.toStdString();
}

}  // namespace
}  // namespace brisel
