/*
 * Checks how small client records move between memory, JSON, text and disk. A DAV password stays
 * in clear inside its record; it is sealed or opened by a pass over the settings document, using
 * the installed data protection. Script bodies live in files whose folder comes from the installed
 * paths. The fixtures for both therefore install their service in a temporary folder before a test
 * and remove it afterwards. The remaining tests work on plain values, or on files they make
 * themselves.
 */
#include "app/models/client_records.h"

#include "app/common/app_path.h"
#include "app/common/crypto/data_protection.h"
#include "app/common/crypto/settings_secrets.h"
#include "app/common/service_slot.h"
#include "app/models/dav_props.h"
#include "app/models/hot_key_action.h"
#include "app/models/script.h"
#include "tests/models_settings/json_keys.h"
#include "tests/models_settings/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <utime.h>

#include <fstream>

namespace brisel {
namespace {

using test::keysOf;

// ---- DAVProps ----------------------------------------------------------------

class DavPropsTest : public ::testing::Test {
  protected:
    // The seal and open helpers take no key argument, so the service must be installed before a
    // test body calls them. The key path lies inside this test's own temporary folder.
    void SetUp() override { protection_.emplace(dir_.path() / "mine" / "user.key"); }
    void TearDown() override { protection_.reset(); }

    // The "v1" form of a password made with the given salt.
    static std::string legacyForm(const std::string& password, const Bytes& salt) {
        // Each byte is XORed with one salt byte and one mask byte, both repeating. With a 16-byte
        // salt, byte 16 of the password uses salt[0] and the mask's first byte again. XOR undoes
        // itself, so the same step turns the stored bytes back into the password.
        Bytes data(password.begin(), password.end());
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] ^= salt[i % salt.size()] ^ dav_password::kLegacyMask[i % 16];
        }
        return "v1." + base64UrlEncode(salt) + "." + base64UrlEncode(data);
    }

    // A "davProps" object as the settings document stores it, and as read back.
    static Json sealDavPassword(const Json& davProps) {
        // Sealing works on a whole settings document, so the object is wrapped under its key and
        // taken out again.
        return sealSettingsSecrets(Json{{"davProps", davProps}}).at("davProps");
    }
    static Json openDavPassword(const Json& davProps) {
        return openSettingsSecrets(Json{{"davProps", davProps}}).at("davProps");
    }

    // Declared before the service, so it is destroyed after it: the folder outlives what was
    // installed with a path inside it.
    test::TempDir dir_;
    std::optional<Installed<DataProtection>> protection_;
};

TEST_F(DavPropsTest, MinimalObjectTakesDefaults) {
    const auto props = DAVProps::fromJson(Json::parse(R"({"uri": "https://dav", "user": "me"})"));
    EXPECT_EQ(props.password, "");
    EXPECT_EQ(props.fileName, "backup.zip");
    const Json written = sealDavPassword(props.toJson());
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"uri", "user", "password", "fileName"}));
    // An empty password is stored as empty text, not sealed, so a record without a password stays
    // recognisable as such.
    EXPECT_EQ(written["password"], "");
    EXPECT_EQ(
        DAVProps::fromJson(Json::parse(R"({"uri": "u", "user": "n", "password": null, "fileName": null})")),
        DAVProps("u", "n"));
    // uri and user are required and must be text. The password may be missing or null, but a
    // number is refused.
    for (const char* bad : {R"({"user": "me"})", R"({"uri": "u"})", R"({"uri": 1, "user": "me"})",
                            R"({"uri": "u", "user": "me", "password": 5})"}) {
        EXPECT_THROW(DAVProps::fromJson(Json::parse(bad)), std::invalid_argument) << bad;
    }
}

TEST_F(DavPropsTest, RecordHoldsThePasswordAsGiven) {
    const DAVProps props("https://dav", "me", "pw");
    EXPECT_EQ(props.toJson()["password"], "pw");
    // A password that happens to begin with the sealed marker is kept letter for letter: the
    // record does no decoding, so unsealing has to happen before fromJson.
    const std::string sealedLooking = std::string(dav_password::kSealedMarker) + "AAAA";
    EXPECT_EQ(DAVProps::fromJson(Json{{"uri", "u"}, {"user", "n"}, {"password", sealedLooking}}).password,
              sealedLooking);
    // The seam leaves what is not a text password to the reader.
    const Json odd{{"uri", "u"}, {"user", "n"}, {"password", 5}};
    // Opening passes a number through unchanged and does not throw. The error comes one step
    // later, from fromJson, which then reports the wrong type.
    EXPECT_EQ(openDavPassword(odd), odd);
    EXPECT_THROW(DAVProps::fromJson(openDavPassword(odd)), std::invalid_argument);
}

TEST_F(DavPropsTest, PasswordIsSealedAndReadBack) {
    const DAVProps props("https://dav", "me", "s3cret.with.dots ü", "x.zip");
    const Json written = sealDavPassword(props.toJson());
    const std::string stored = written["password"];
    // The stored text must start with the marker, by which a reader tells it from a plain
    // password, and must not contain the clear text.
    EXPECT_EQ(stored.rfind(dav_password::kSealedMarker, 0), 0u);
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_EQ(DAVProps::fromJson(openDavPassword(written)), props);

    // Sealed under another user's key: reads as an empty password, the rest as stored.
    DataProtection foreign(dir_.path() / "theirs" / "user.key");
    Json theirs = written;
    theirs["password"] = dav_password::encode("their secret", foreign);
    const auto read = DAVProps::fromJson(openDavPassword(theirs));
    EXPECT_EQ(read.password, "");
    EXPECT_EQ(read.uri, "https://dav");
    // The same stored text opens with its own key, which proves that the empty password above came
    // from the key and not from a broken encoding.
    EXPECT_EQ(dav_password::decode(theirs["password"], foreign), "their secret");
}

TEST_F(DavPropsTest, StoredFormsTable) {
    DataProtection& mine = dataProtection();
    const Bytes salt16{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // One byte short of the 16 that the old form needs, so decoding gives an empty password and
    // not wrongly unmasked text.
    const Bytes salt15(salt16.begin(), salt16.end() - 1);
    struct Case {
        const char* name;
        std::string stored;
        std::string expected;
    };
    // The rows separate two outcomes. Text that has the shape of a stored form but cannot be
    // decoded gives an empty password. Text without that shape, such as "v1.abc" with two parts or
    // "v1.a.b.c" with four, is taken as a plain password and returned as it stands. In the
    // non-UTF-8 row, the salt's first byte is 1, so unmasking cancels both XORs and leaves 0xFF, a
    // byte that UTF-8 never contains.
    const std::vector<Case> cases{
        {"empty", "", ""},
        {"v1 with a 16-byte salt", legacyForm("old pässword", salt16), "old pässword"},
        {"v1 with a 15-byte salt", legacyForm("old", salt15), ""},
        {"v1 whose parts are not base64url", "v1.!!!.???", ""},
        {"v1 giving bytes that are not UTF-8",
         "v1." + base64UrlEncode(salt16) + "." +
             base64UrlEncode(Bytes{static_cast<std::uint8_t>(0xFF ^ 1 ^ dav_password::kLegacyMask[0])}),
         ""},
        {"two parts starting with v1", "v1.abc", "v1.abc"},
        {"four parts starting with v1", "v1.a.b.c", "v1.a.b.c"},
        {"plain", "plain password", "plain password"},
        {"plain with dots", "x.y.z", "x.y.z"},
        {"sealed but not base64url", std::string(dav_password::kSealedMarker) + "***", ""},
        {"sealed garbage", std::string(dav_password::kSealedMarker) + "AAAA", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dav_password::decode(c.stored, mine), c.expected) << c.name;
    }
    // Older forms are written back sealed.
    Json json = Json::parse(R"({"uri": "u", "user": "n"})");
    json["password"] = legacyForm("legacy", salt16);
    // The upgrade needs no step of its own: opening turns the old form into clear text, the record
    // carries that, and the next sealing writes the current form.
    const Json rewritten = sealDavPassword(DAVProps::fromJson(openDavPassword(json)).toJson());
    EXPECT_EQ(std::string(rewritten["password"]).rfind(dav_password::kSealedMarker, 0), 0u);
    EXPECT_EQ(DAVProps::fromJson(openDavPassword(rewritten)).password, "legacy");
}

TEST_F(DavPropsTest, TextFormHidesThePassword) {
    const DAVProps props("https://dav", "me", "hunter2");
    EXPECT_EQ(props.toString(), "DAVProps(uri: https://dav, user: me, password: ***, fileName: backup.zip)");
    // A record without a password prints the same stars, so the text does not even show whether
    // one is set.
    EXPECT_EQ(DAVProps("https://dav", "me").toString(), props.toString());
    // Hidden in the text, the password still counts for equality; otherwise a changed password
    // would look like no change.
    EXPECT_NE(props, props.copyWith({.password = std::string("other")}));
}

TEST(DavPasswordTest, UnusableKeyStoresNothingRatherThanClearText) {
    test::TempDir dir;
    // The key's folder cannot be made: a file stands where it should be.
    { std::ofstream(dir.path() / "blocked") << "x"; }
    // The path runs through "blocked", which is a regular file, so no key can be stored there.
    // encode then answers with empty text: the password is lost, but it is not written in clear.
    DataProtection broken(dir.path() / "blocked" / "user.key");
    EXPECT_EQ(dav_password::encode("secret", broken), "");
}

// ---- HotKeyAction ------------------------------------------------------------

TEST(HotKeyActionTest, JsonForms) {
    const auto view = HotKeyAction::fromJson(Json::parse(R"({"action": "view"})"));
    EXPECT_EQ(view, HotKeyAction(HotAction::view));
    EXPECT_EQ(view.toJson(), Json::parse(R"({"action": "view", "key": null, "modifiers": []})"));
    EXPECT_EQ(keysOf(view.toJson()), (std::vector<std::string>{"action", "key", "modifiers"}));

    // A fractional key code is cut, not rounded: 458756.6 becomes 458756, where rounding would
    // give 458757.
    const auto bound = HotKeyAction::fromJson(
        Json::parse(R"({"action": "tun", "key": 458756.6, "modifiers": ["shift", "meta"]})"));
    EXPECT_EQ(bound.key, 458756);
    // Although equality ignores the order of the modifiers, writing keeps the order in which they
    // were read.
    EXPECT_EQ(bound.toJson()["modifiers"], Json::parse(R"(["shift", "meta"])"));
    // Modifiers are a set: order does not matter, duplicates collapse.
    EXPECT_EQ(bound, HotKeyAction::fromJson(Json::parse(
                         R"({"action": "tun", "key": 458756, "modifiers": ["meta", "shift", "meta"]})")));
    // The hash must ignore the order as well, or equal bindings could land in different buckets of
    // a hash container.
    EXPECT_EQ(std::hash<HotKeyAction>{}(bound),
              std::hash<HotKeyAction>{}(
                  HotKeyAction(HotAction::tun, 458756, {KeyboardModifier::meta, KeyboardModifier::shift})));
}

TEST(HotKeyActionTest, FailuresNameTheText) {
    struct Case {
        const char* json;
        const char* mentions;
    };
    // Each row pairs a bad input with a text the message has to contain. A missing action must
    // list the names that are allowed, an unknown name must be quoted back, and a value of the
    // wrong type must name its field.
    for (const auto& c : std::vector<Case>{{R"({})", "start, view, mode, proxy, tun"},
                                           {R"({"action": "fly"})", "fly"},
                                           {R"({"action": "view", "modifiers": ["hyper"]})", "hyper"},
                                           {R"({"action": "view", "key": "A"})", "key"},
                                           {R"({"action": 1})", "action"}}) {
        try {
            HotKeyAction::fromJson(Json::parse(c.json));
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test too.
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

TEST(HotKeyActionTest, CopyWithClearsTheKey) {
    const HotKeyAction bound(HotAction::start, 4, {KeyboardModifier::alt});
    EXPECT_EQ(bound.copyWith({.action = HotAction::proxy}).key, 4);
    // The outer value is present and the inner one empty, which means "set the key to none".
    // Leaving the key out, as in the check before, keeps 4.
    EXPECT_EQ(bound.copyWith({.key = Given<std::optional<std::int64_t>>(std::in_place, std::nullopt)}).key,
              std::nullopt);
    EXPECT_EQ(bound.toString(),
              "HotKeyAction(action: HotAction.start, key: 4, modifiers: {KeyboardModifier.alt})");
}

TEST(HotKeyActionTest, MissingBindingIsUnbound) {
    const std::vector<HotKeyAction> actions{HotKeyAction(HotAction::mode, 5)};
    EXPECT_EQ(hotKeyActionFor(actions, HotAction::mode).key, 5);
    // An action that is not in the list gives a binding without a key, so callers need not handle
    // a missing entry.
    EXPECT_EQ(hotKeyActionFor(actions, HotAction::tun), HotKeyAction(HotAction::tun));
}

// ---- Script ------------------------------------------------------------------

class ScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // "home" is only named here, not created, so a test that needs folders beneath these
        // locations has to make them or rely on save to do so.
        paths_.emplace(AppPath::Locations{QString::fromStdString((dir_.path() / "home").string()),
                                          QString::fromStdString(dir_.path().string()), std::nullopt,
                                          QString::fromStdString(dir_.path().string())});
    }
    void TearDown() override { paths_.reset(); }

    test::TempDir dir_;
    std::optional<Installed<AppPath>> paths_;
};

TEST_F(ScriptTest, SaveCreatesTheFolderAndReadsBack) {
    const Script script = Script::create("my script");
    EXPECT_EQ(script.path(), appPath().getScriptPath(script.id));
    EXPECT_TRUE(script.path().endsWith("/scripts/" + QString::number(script.id) + ".js"));
    // A script that was never saved has no file, and that reads as no content rather than as an
    // error.
    EXPECT_EQ(script.content(), std::nullopt);

    const Script saved = script.save("const main = (config) => config; // ü\n");
    EXPECT_EQ(saved.id, script.id);
    EXPECT_EQ(saved.label, "my script");
    EXPECT_EQ(saved.content(), "const main = (config) => config; // ü\n");

    // A second save replaces the whole body and leaves no temporary file beside it.
    saved.save("short");
    // "short" is shorter than the first body, so any bytes left over from that body would show up
    // here.
    EXPECT_EQ(saved.content(), "short");
    // Hidden files are listed too, so a temporary file with a leading dot would also be found.
    EXPECT_EQ(QDir(appPath().scriptsDirPath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QString::number(script.id) + ".js"});
}

TEST_F(ScriptTest, UnreadableBodyFails) {
    const Script script = Script::create("bad");
    QDir().mkpath(appPath().scriptsDirPath());
    {
        QFile file(script.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // These two bytes are not valid UTF-8. A file that exists but cannot be read as text
        // throws, unlike a missing file, which gives no content. The inner scope closes the file
        // first, so the bytes are on disk before content() reads them.
        file.write("\xff\xfe", 2);
    }
    EXPECT_THROW(script.content(), std::runtime_error);
}

TEST_F(ScriptTest, SaveFailsWhenTheFolderCannotBeMade) {
    // A file stands where the scripts folder should be.
    QDir().mkpath(QFileInfo(appPath().scriptsDirPath()).absolutePath());
    {
        QFile blocker(appPath().scriptsDirPath());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The failure must reach the caller as an exception; returning normally would suggest that the
    // body had been stored.
    EXPECT_THROW(Script::create("x").save("body"), std::runtime_error);
}

TEST(ScriptRecordTest, JsonLookupAndEquality) {
    Script script;
    script.id = 7;
    script.label = "s";
    script.lastUpdateTime = DateTime::parse("2024-05-06T07:08:09.123");
    // The time is written with its milliseconds and without a zone suffix, just as it was parsed.
    EXPECT_EQ(script.toJson(),
              Json::parse(R"({"id": 7, "label": "s", "lastUpdateTime": "2024-05-06T07:08:09.123"})"));
    EXPECT_EQ(keysOf(script.toJson()), (std::vector<std::string>{"id", "label", "lastUpdateTime"}));

    Script other = script.copyWith({.id = 8, .label = std::string("t")});
    const std::vector<Script> scripts{script, other};
    // Having no id is a valid question, for instance when no script is chosen, and gets the same
    // empty answer as the unknown id 9.
    EXPECT_EQ(getScript(scripts, std::nullopt), std::nullopt);
    EXPECT_EQ(getScript(scripts, 8), other);
    EXPECT_EQ(getScript(scripts, 9), std::nullopt);
    EXPECT_NE(script, other);
}

// ---- FileInfo and Result -----------------------------------------------------

TEST(FileInfoTest, SizeAndPlausibleTime) {
    test::TempDir dir;
    const auto file = dir.path() / "f.bin";
    EXPECT_EQ(FileInfo::getFileInfo(file), std::nullopt);
    { std::ofstream(file) << std::string(1536, 'x'); }

    const auto now = FileInfo::getFileInfo(file);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->size, 1536);
    EXPECT_TRUE(now->lastModified.has_value());

    // A time in 1970 is not plausible.
    struct utimbuf times {};
    // 180 days after the epoch is 30 June 1970, so the size is still reported but the time is left
    // out. Two years of 365 days, used further down, lead to 1 January 1972, which is accepted.
    times.actime = times.modtime = 86400 * 180;
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
    EXPECT_EQ(FileInfo::getFileInfo(file)->lastModified, std::nullopt);
    times.actime = times.modtime = 86400 * 365 * 2;
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
    EXPECT_TRUE(FileInfo::getValidLastModified(file).has_value());
    EXPECT_EQ(FileInfo::getValidLastModified(dir.path() / "missing"), std::nullopt);
}

// getDesc takes the wording from the object passed in, so this stand-alone set of texts lets the
// test run without any translations loaded.
struct EnglishAgeTexts {
    QString yearsAgo(int n) const { return QString("%1 years ago").arg(n); }
    QString monthsAgo(int n) const { return QString("%1 months ago").arg(n); }
    QString daysAgo(int n) const { return QString("%1 days ago").arg(n); }
    QString hoursAgo(int n) const { return QString("%1 hours ago").arg(n); }
    QString minutesAgo(int n) const { return QString("%1 minutes ago").arg(n); }
    QString justNow() const { return "Just now"; }
    QString unknown() const { return "Unknown"; }
};

TEST(FileInfoTest, Description) {
    // Passing a fixed "now" keeps the ages independent of the clock on the machine that runs the
    // test.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    FileInfo info;
    info.size = 1536;
    EXPECT_EQ(info.getDesc(EnglishAgeTexts{}, now), "1.5KB  \u00B7  Unknown");
    // The clock value is in milliseconds and the record's time in microseconds, hence the factor
    // 1000. Three days are 3 * 86,400,000 ms. The size is divided by 1024: 1536 gives 1.5KB, while
    // 100 stays in bytes.
    info.lastModified = DateTime::fromMicrosecondsSinceEpoch((1'700'000'000'000 - 3 * 86'400'000LL) * 1000);
    EXPECT_EQ(info.getDesc(EnglishAgeTexts{}, now), "1.5KB  \u00B7  3 days ago");
    info.size = 100;
    info.lastModified = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000LL * 1000);
    EXPECT_EQ(info.getDesc(EnglishAgeTexts{}, now), "100B  \u00B7  Just now");
}

TEST(ResultTest, SuccessAndError) {
    const auto ok = Result<std::string>::success("value");
    EXPECT_TRUE(ok.isSuccess());
    // The type name is passed in by the caller and appears in the text as given. A success has an
    // empty message, and an error has no data.
    EXPECT_EQ(ok.toString("String"), "Result<String>(data: value, type: ResultType.success, message: )");
    const auto failed = Result<std::string>::error("cancelled");
    EXPECT_TRUE(failed.isError());
    EXPECT_EQ(failed.data, std::nullopt);
    EXPECT_EQ(failed.toString("String"),
              "Result<String>(data: null, type: ResultType.error, message: cancelled)");
    EXPECT_NE(ok, failed);
}

TEST(ViewRecordsTest, NavigationItemDefaults) {
    NavigationItem item;
    EXPECT_TRUE(item.keep);
    // The modes are compared as a vector, so their order is part of the default: mobile first,
    // then desktop.
    EXPECT_EQ(item.modes,
              (std::vector<NavigationItemMode>{NavigationItemMode::mobile, NavigationItemMode::desktop}));
}

}  // namespace
}  // namespace brisel
