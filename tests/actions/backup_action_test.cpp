// Backup and restore end to end on a real home: a real database, real
// profile and script files, the settings held by the test, archives written
// to a file and to the loopback WebDAV server and read back; and archives
// that must change nothing.

#include "app/providers/actions/backup_action.h"

#include "app/common/crypto/data_protection.h"
#include "app/common/service_slot.h"
#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/l10n/app_localizations.h"
#include "app/models/profile_config.h"
#include "app/models/rule.h"
#include "app/models/script.h"
#include "app/net/dav_client.h"
#include "net_standin/webdav_server.h"
#include "tests/actions/actions_test_support.h"
#include "tests/archive/zip_util.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::failureOf;

// Wraps the future in a coroutine so that await can run it to its end and hand back the value. The
// future goes in as a parameter, which the coroutine's frame keeps for itself.
template <class T>
T get(QFuture<T> future) {
    return await([](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(future));
}
void get(QFuture<void> future) {
    await([](QFuture<void> f) -> QCoro::Task<void> { co_await f; }(future));
}

// A file that cannot be opened reads as empty, so comparing with expected text also fails when the
// file is missing.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT macro returns from this helper only: the test that called it goes on, marked as
// failed.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every file below `folder`, relative, sorted.
QStringList filesBelow(const QString& folder) {
    QStringList out;
    // Hidden and system files are listed too, so a leftover whose name starts with a dot is seen.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out.push_back(QDir(folder).relativeFilePath(it.next()));
    }
    // The iterator promises no order, and the lists are compared as they stand.
    out.sort();
    return out;
}

Profile profile(std::int64_t id, std::string label) {
    Profile p;
    p.id = id;
    p.label = std::move(label);
    p.url = "http://127.0.0.1:1/sub/" + std::to_string(id);
    return p;
}

// Each test gets a new home with profiles 11 and 12, script 21, rule 31, their files and settings
// that point at profile 11. The file contents carry the profile's id, so a check can tell which
// file came back. The tests change this state after a backup and then look at what a restore
// returns.
class BackupActionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        home = root.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        paths = std::make_unique<AppPath>(AppPath::Locations{home, QDir::tempPath(), std::nullopt, home});
        database = std::make_unique<db::Database>(db::Database::Options{home.toStdString()});
        preferences = std::make_unique<Preferences>(paths->preferencesPath());
        preferences->setVersion(1);

        Script script;
        script.id = 21;
        script.label = "Tweak";
        script.lastUpdateTime = DateTime::now();
        get(database->restore({profile(11, "One"), profile(12, "Two")}, {script},
                              {Rule::parse("DOMAIN,example.com,DIRECT", 31)}, {}, {}));
        writeFile(paths->getProfilePath(11), "proxies: [] # 11\n");
        writeFile(paths->getProfilePath(12), "proxies: [] # 12\n");
        writeFile(paths->getScriptPath(21), "const main = (c) => c;");
        // The archive test's expected list of names has no entry for this provider file, so the
        // file also shows that the backup leaves it out.
        writeFile(paths->getProvidersRootPath() + "/11/extra.yaml", "provider");

        settings.config.currentProfileId = 11;
        // The "before" value marks settings from the time of the backup; tests overwrite it with
        // "after" to see whether a restore brought it back.
        settings.config.appSettingProps.testUrl = "http://127.0.0.1/before";
        settings.config.davProps = DAVProps("http://127.0.0.1:1/", "user", "s3cret-pass", "backup.zip");
        settings.config.excludeSSIDs = {"home-wifi"};
    }

    void TearDown() override {
        // The action goes first, since its context holds plain pointers to the database, the
        // preferences and the paths. The check for a null database covers a SetUp that stopped at
        // its first assertion.
        action.reset();
        if (database) {
            get(database->close());
        }
    }

    // Replaces the action of an earlier call, so a reference from that call must not be used any
    // more. The home, the database and the settings stay the same.
    BackupAction& make() {
        BackupActionContext context;
        context.settings = settings.port();
        context.preferences = preferences.get();
        context.database = database.get();
        context.paths = paths.get();
        action = std::make_unique<BackupAction>(std::move(context));
        return *action;
    }

    // The backup page's flows over the action (the page takes the same
    // steps): an archive put at `target`, or uploaded to the WebDAV file of
    // the settings; an archive file, or the WebDAV file, restored.
    QCoro::Task<void> backupToFile(BackupAction& backups, QString target) {
        auto building = backups.backup();
        const QString archive = co_await building;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy refuses to overwrite, so an older file at the target has to go first.
        QFile::remove(target);
        const bool copied = QFile::copy(archive, target);
        // Removed before the result is looked at, so a failed copy leaves no archive behind
        // either.
        QFile::remove(archive);
        if (!copied) throw std::runtime_error("cannot copy the archive to " + target.toStdString());
    }
    QCoro::Task<void> backupToWebDav(BackupAction& backups) {
        auto building = backups.backup();
        const QString archive = co_await building;
        DAVClient client(*settings.config.davProps, kDavTimeouts, paths.get());
        auto uploading = client.backup(archive);
        // A refused upload is reported as false; it is turned into an exception below so that the
        // test cannot pass over it.
        const bool uploaded = co_await uploading;
        QFile::remove(archive);
        if (!uploaded) throw std::runtime_error("the WebDAV server did not take the backup");
    }
    QCoro::Task<void> restoreFromFile(BackupAction& backups, QString source, RestoreOption option) {
        // The restore takes no path from its caller: the archive must lie at backupFilePath()
        // before it starts, and a leftover there would make the copy fail.
        QFile::remove(paths->backupFilePath());
        if (!QFile::copy(source, paths->backupFilePath())) {
            throw std::runtime_error("cannot copy " + source.toStdString());
        }
        auto restoring = backups.restore(option);
        co_await restoring;
    }
    QCoro::Task<void> restoreFromWebDav(BackupAction& backups, RestoreOption option) {
        // No file name passes from the download to the restore; the client and the action work on
        // the same AppPath object.
        DAVClient client(*settings.config.davProps, kDavTimeouts, paths.get());
        auto downloading = client.restore();
        if (!co_await downloading) throw std::runtime_error("the WebDAV server did not give the backup");
        auto restoring = backups.restore(option);
        co_await restoring;
    }
    static inline const DavTimeouts kDavTimeouts{5s, 10s, 10s};

    std::vector<std::int64_t> profileIds() {
        std::vector<std::int64_t> ids;
        for (const Profile& p : get(database->profilesDao().query().get())) {
            ids.push_back(p.id);
        }
        // Sorted, so the expected ids do not depend on the order in which the query gives the
        // rows.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // What the restore is allowed to change, gathered for a before/after comparison.
    struct Snapshot {
        std::vector<Profile> profiles;
        std::vector<Script> scripts;
        // Names only: a file whose contents changed while its name stayed would not make two
        // snapshots differ.
        QStringList files;
        Config config;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() {
        Snapshot s{get(database->profilesDao().query().get()), get(database->scriptsDao().query().get()),
                   filesBelow(home), settings.config};
        // The archive and temporary files may come and go during a restore, so backup.zip at the
        // top of the home and everything under .tmp stay out of the comparison.
        s.files.removeAll(QStringLiteral("backup.zip"));
        s.files.removeIf([](const QString& f) { return f.startsWith(QStringLiteral(".tmp/")); });
        return s;
    }

    QTemporaryDir root;
    QString home;
    std::unique_ptr<AppPath> paths;
    // Built from root's path, so it must be declared after root, and it is ready before SetUp
    // runs. The key lies beside the home, not in it, and so does not appear in a snapshot's files.
    Installed<DataProtection> protection{root.filePath(QStringLiteral("keys/user.key")).toStdString()};
    std::unique_ptr<db::Database> database;
    std::unique_ptr<Preferences> preferences;
    // The port given to the action captures this object's address, so the settings must outlive
    // the action, which is declared after them and destroyed before them.
    test::HeldSettings settings;
    std::unique_ptr<BackupAction> action;
};

TEST_F(BackupActionTest, TheArchiveHoldsTheStoredFilesAndTheSealedSettings) {
    BackupAction& backups = make();
    std::vector<double> progress;
    QObject::connect(&backups, &BackupAction::progressChanged,
                     [&] { progress.push_back(backups.progress()); });
    const QString target = root.filePath(QStringLiteral("saved/BriselVPN_backup.zip"));
    await(backupToFile(backups, target));

    const auto entries = test::readZip(target);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : entries) {
        names.push_back(name);
    }
    // The whole list is compared, so an extra entry in the archive fails the test just as a
    // missing one does.
    EXPECT_EQ(names, (std::vector<std::string>{"config.json", "database.sqlite", "profiles/11.yaml",
                                               "profiles/12.yaml", "scripts/21.js"}));
    const Json document = Json::parse(entries.at("config.json").toStdString());
    // SetUp stored version 1 in the preferences, not in the settings held by the test.
    EXPECT_EQ(document.at("version"), 1);
    EXPECT_EQ(document.at("currentProfileId"), 11);
    // The password must not stand in the document as plain text; that it can be read back is
    // checked by the restore tests.
    EXPECT_FALSE(entries.at("config.json").contains("s3cret-pass"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    // The first report may have any value; from the second on, progress must not fall. Skipping
    // one element is valid only because the list was found not empty above.
    EXPECT_TRUE(std::is_sorted(progress.begin() + 1, progress.end()));
    // Only the copy the user chose stays.
    EXPECT_TRUE(filesBelow(paths->privateTempDirPath()).isEmpty());
}

TEST_F(BackupActionTest, ABackupWithoutFilesHoldsTheDatabaseAndTheSettingsOnly) {
    // The rows for these files stay in the database, so the backup meets profiles and a script
    // whose files are missing and must still succeed.
    QFile::remove(paths->getProfilePath(11));
    QFile::remove(paths->getProfilePath(12));
    QFile::remove(paths->getScriptPath(21));
    const QString archive = await(make().backup());
    std::vector<std::string> names;
    for (const auto& [name, bytes] : test::readZip(archive)) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"config.json", "database.sqlite"}));
}

// One combination of what to restore and how to treat local rows, with the profile ids expected
// afterwards and whether the settings should come from the archive.
struct RestoreCase {
    const char* name;
    RestoreOption option;
    RestoreStrategy strategy;
    std::vector<std::int64_t> profilesAfter;
    bool settingsBack;
};

class RestoreTest : public BackupActionTest, public ::testing::WithParamInterface<RestoreCase> {};

// Backs up profiles 11 and 12, changes rows, files and settings, then restores. The archive's rows
// bring back 12 in every case; the local 13 stays under the compatible strategy, giving 11, 12,
// 13, and goes under override, giving 11, 12.
TEST_P(RestoreTest, RowsFilesAndSettingsComeBackAsChosen) {
    const RestoreCase& c = GetParam();
    const QString archive = root.filePath(QStringLiteral("archive.zip"));
    await(backupToFile(make(), archive));

    // Changed since the backup: profile 12 deleted, 13 added, settings edited.
    get(database->profilesDao().remove(12));
    QFile::remove(paths->getProfilePath(12));
    get(database->profilesDao().put(profile(13, "Local")));
    writeFile(paths->getProfilePath(13), "proxies: [] # 13\n");
    settings.config.appSettingProps.testUrl = "http://127.0.0.1/after";
    // Set after the archive was made, so the expected rows depend on the strategy in the present
    // settings, not on the one in the archive.
    settings.config.appSettingProps.restoreStrategy = c.strategy;
    settings.config.currentProfileId = 13;
    settings.config.davProps->user = "someone-else";
    settings.config.excludeSSIDs = {"office-wifi"};
    // Copied after the last edit, because the cases that restore only profiles must leave exactly
    // these settings in place.
    const Config edited = settings.config;

    BackupAction& backups = make();
    await(restoreFromFile(backups, archive, c.option));

    EXPECT_EQ(profileIds(), c.profilesAfter);
    // This file was deleted after the backup, so its contents can only have come from the archive.
    EXPECT_EQ(readFile(paths->getProfilePath(12)), "proxies: [] # 12\n");
    EXPECT_EQ(readFile(paths->getScriptPath(21)), "const main = (c) => c;");
    EXPECT_FALSE(QFileInfo::exists(paths->restoreDirPath()));
    EXPECT_EQ(backups.progress(), 1.0);
    // Restored settings replace the edited address, profile and WebDAV login; the password must
    // also come back in its readable form, although the archive hides it.
    if (c.settingsBack) {
        EXPECT_EQ(settings.config.appSettingProps.testUrl, "http://127.0.0.1/before");
        EXPECT_EQ(settings.config.currentProfileId, std::optional<std::int64_t>(11));
        ASSERT_TRUE(settings.config.davProps.has_value());
        EXPECT_EQ(settings.config.davProps->user, "user");
        EXPECT_EQ(settings.config.davProps->password, "s3cret-pass");
        // The excluded Wi-Fi names belong to this computer.
        EXPECT_EQ(settings.config.excludeSSIDs, std::vector<std::string>{"office-wifi"});
    } else {
        EXPECT_EQ(settings.config, edited);
    }
}

// The case's name becomes the end of the test's name, so it may hold only letters and digits and
// must differ from the others.
INSTANTIATE_TEST_SUITE_P(
    Restore, RestoreTest,
    ::testing::Values(
        RestoreCase{"AllCompatible", RestoreOption::all, RestoreStrategy::compatible, {11, 12, 13}, true},
        RestoreCase{"AllOverride", RestoreOption::all, RestoreStrategy::override, {11, 12}, true},
        RestoreCase{"OnlyProfilesCompatible",
                    RestoreOption::onlyProfiles,
                    RestoreStrategy::compatible,
                    {11, 12, 13},
                    false},
        RestoreCase{
            "OnlyProfilesOverride", RestoreOption::onlyProfiles, RestoreStrategy::override, {11, 12}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the same round trip over HTTP against a loopback server that asks for digest
// authentication, with the login taken from the settings.
TEST_F(BackupActionTest, ToAndFromTheWebDavServer) {
    const QString served = root.filePath(QStringLiteral("dav"));
    QDir().mkpath(served);
    net_standin::WebDavServer dav(served.toStdString());
    dav.setCredentials("user", "s3cret-pass", net_standin::WebDavServer::Auth::digest);
    settings.config.davProps = DAVProps(dav.baseUrl() + "/", "user", "s3cret-pass", "nightly.zip");

    BackupAction& backups = make();
    await(backupToWebDav(backups));
    // The test makes only the served folder, so the BriselVPN folder inside it has to come from
    // the upload.
    const QString uploaded = served + QStringLiteral("/BriselVPN/nightly.zip");
    ASSERT_TRUE(QFileInfo::exists(uploaded));
    EXPECT_TRUE(test::readZip(uploaded).count("profiles/11.yaml"));

    get(database->profilesDao().remove(11));
    QFile::remove(paths->getProfilePath(11));
    settings.config.appSettingProps.testUrl = "http://127.0.0.1/after";
    await(restoreFromWebDav(backups, RestoreOption::all));
    // Profile 11 was deleted before the restore and returns from the server's copy; 12 was there
    // all along and must not be doubled.
    EXPECT_EQ(profileIds(), (std::vector<std::int64_t>{11, 12}));
    EXPECT_EQ(readFile(paths->getProfilePath(11)), "proxies: [] # 11\n");
    EXPECT_EQ(settings.config.appSettingProps.testUrl, "http://127.0.0.1/before");
    EXPECT_FALSE(QFileInfo::exists(paths->restoreDirPath()));
}

// The archive is built by hand from the present settings with one address changed, so that address
// is the sign that the settings were read. With no database entry in it, the rows must stay as
// they were.
TEST_F(BackupActionTest, AnArchiveWithoutADatabaseRestoresTheSettingsAlone) {
    Json document = settings.config.toJson();
    document["appSettingProps"]["testUrl"] = "http://127.0.0.1/from-archive";
    document["version"] = 1;
    const QString archive = root.filePath(QStringLiteral("settings-only.zip"));
    ASSERT_TRUE(
        test::writeZip(archive, {test::ZipEntry("config.json", QByteArray::fromStdString(document.dump()))}));
    const auto rowsBefore = get(database->profilesDao().query().get());
    await(restoreFromFile(make(), archive, RestoreOption::all));
    EXPECT_EQ(settings.config.appSettingProps.testUrl, "http://127.0.0.1/from-archive");
    EXPECT_EQ(get(database->profilesDao().query().get()), rowsBefore);
}

// ---- archives that must change nothing ----

struct BadArchive {
    const char* name;
    // Builds the archive from a good one's entries.
    std::function<std::vector<test::ZipEntry>(std::map<std::string, QByteArray>)> build;
    std::string failure;  // a part of the failure's text; empty: any
};

// Each case spoils a good archive in one way, and the shared test then expects a failure that
// leaves the home untouched.
class BadArchiveTest : public BackupActionTest, public ::testing::WithParamInterface<BadArchive> {};

TEST_P(BadArchiveTest, ChangesNothingAndLeavesNoRestoreFolder) {
    // Profile 77 exists only in the archive: it is added, backed up and then removed with its
    // file. If a bad archive were applied even in part, 77 could show up among the rows or the
    // files.
    const BadArchive& c = GetParam();
    // A good archive of another client: profile 77 with its file.
    const QString good = root.filePath(QStringLiteral("good.zip"));
    get(database->profilesDao().put(profile(77, "Other")));
    writeFile(paths->getProfilePath(77), "proxies: [] # 77\n");
    await(backupToFile(make(), good));
    get(database->profilesDao().remove(77));
    QFile::remove(paths->getProfilePath(77));

    const QString bad = root.filePath(QStringLiteral("bad.zip"));
    const auto entries = c.build(test::readZip(good));
    // A case that returns no entries gets a file that starts with the letters of a ZIP file but
    // holds no archive.
    if (entries.empty()) {
        writeFile(bad, "PK but not an archive");
    } else {
        ASSERT_TRUE(test::writeZip(bad, entries));
    }
    settings.config.appSettingProps.restoreStrategy = RestoreStrategy::override;
    // Taken after the strategy is set, so the test's own edit does not count as a change made by
    // the restore.
    const Snapshot before = snapshot();

    const std::string failure = failureOf(restoreFromFile(make(), bad, RestoreOption::all));
    EXPECT_NE(failure, "");
    if (!c.failure.empty()) {
        // Where a case names a part of the message, the restore must fail for that reason and not
        // for some other one.
        EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(QFileInfo::exists(paths->restoreDirPath()));
}

// Turns the map read from an archive into a list that can be written again, passing each entry
// through `edit` if there is one. Names and bytes are copied first, since a map's keys cannot be
// changed. An entry whose name the edit clears is left out.
std::vector<test::ZipEntry> entriesOf(const std::map<std::string, QByteArray>& entries,
                                      const std::function<void(std::string&, QByteArray&)>& edit = {}) {
    std::vector<test::ZipEntry> out;
    for (const auto& [entryName, entryBytes] : entries) {
        std::string name = entryName;
        QByteArray bytes = entryBytes;
        if (edit) {
            edit(name, bytes);
        }
        if (!name.empty()) {
            out.emplace_back(name, bytes);
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Bad, BadArchiveTest,
    ::testing::Values(BadArchive{"WithoutSettings",
                                 [](auto entries) {
                                     return entriesOf(entries, [](std::string& name, QByteArray&) {
                                         if (name == "config.json") {
                                             name.clear();
                                         }
                                     });
                                 },
                                 "Invalid backup file"},
                      BadArchive{"SettingsThatAreNoConfig",
                                 [](auto entries) {
                                     return entriesOf(entries, [](std::string& name, QByteArray& bytes) {
                                         if (name == "config.json") {
                                             Json document = Json::parse(bytes.toStdString());
                                             // The document remains valid JSON, but a text stands
                                             // where a number belongs, so the failure has to come
                                             // from reading the settings and not from parsing.
                                             document["currentProfileId"] = "seventy-seven";
                                             bytes = QByteArray::fromStdString(document.dump());
                                         }
                                     });
                                 },
                                 "settings"},
                      BadArchive{"ADamagedDatabase",
                                 [](auto entries) {
                                     return entriesOf(entries, [](std::string& name, QByteArray& bytes) {
                                         if (name == "database.sqlite") {
                                             // The first half is kept, with SQLite's header in it,
                                             // and 4096 bytes of filler follow: a file of 40960
                                             // bytes becomes 20480 + 4096 = 24576. Looking at the
                                             // header alone would not reveal the damage.
                                             bytes = bytes.left(bytes.size() / 2) + QByteArray(4096, 'x');
                                         }
                                     });
                                 },
                                 ""},
                      BadArchive{"NotAnArchive", [](auto) { return std::vector<test::ZipEntry>{}; }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisel
