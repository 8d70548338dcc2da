// Backup, restore and clean-up with a real database, real files and real
// archives, including crafted ones.

#include "app/archive/archive_tasks.h"
#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/l10n/app_localizations.h"
#include "tests/archive/zip_util.h"
#include "tests/common/qt_print.h"
#include "tests/common/task_util.h"
#include "tests/migration/legacy_fixture.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace brisel {
namespace {

using test::runTask;
using test::ZipEntry;

// A file that cannot be opened gives an empty array, the same as an empty file. Where that
// difference matters, the caller has to check for existence as well.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lets a test block on a QFuture by wrapping it in a coroutine that runTask can drive. The future
// is passed as a parameter, so the coroutine frame holds its own copy instead of reaching it
// through a capture.
template <class T>
T await(QFuture<T> future) {
    return runTask([](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(future));
}

// Every file below `folder`, relative, sorted.
QStringList filesBelow(const QString& folder) {
    QStringList out;
    // Hidden and System bring in dot files, pipes and broken links, which a plain listing would
    // pass over. Folders are not reported, so an empty folder looks the same as a missing one.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out.push_back(QDir(folder).relativeFilePath(it.next()));
    }
    // The iterator promises no order, and the tests compare whole lists.
    out.sort();
    return out;
}

// Gives each test a temporary root with an empty home in it. The database stays null until
// seedClient() runs, so tests that only restore or clean up work on files alone.
class ArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // The home sits one level below the root, so test archives can be written beside it
        // without turning up in listings of the home, and a file that climbs out of the home still
        // lands where the test can see it.
        homeDir = root.filePath(QStringLiteral("home"));
        QDir().mkpath(homeDir);
        paths =
            std::make_unique<AppPath>(AppPath::Locations{homeDir, QDir::tempPath(), std::nullopt, homeDir});
    }

    // A client with two profiles, one script, rules and links.
    void seedClient() {
        database = std::make_unique<db::Database>(db::Database::Options{homeDir.toStdString()});
        Profile one;
        one.id = 11;
        one.label = "One";
        one.url = "https://sub.example.com/1";
        Profile two;
        two.id = 12;
        two.label = "Two";
        Script script;
        script.id = 21;
        script.label = "Tweak";
        script.lastUpdateTime = DateTime::now();
        const Rule global = Rule::parse("DOMAIN,example.com,DIRECT", 31);
        const Rule added = Rule::parse("MATCH,Proxy", 32);
        // No profile id is set here, so rule 31 is linked globally, while the second link ties
        // rule 32 to profile 11.
        ProfileRuleLink globalLink;
        globalLink.ruleId = 31;
        ProfileRuleLink addedLink;
        addedLink.profileId = 11;
        addedLink.ruleId = 32;
        addedLink.scene = RuleScene::added;
        // Awaited, so the records are stored before a test starts a backup that reads them.
        await(database->restore({one, two}, {script}, {global, added}, {globalLink, addedLink}, {}));
        test::writeFixtureFile(paths->getProfilePath(11), "proxies: [] # 11\n");
        test::writeFixtureFile(paths->getProfilePath(12), "proxies: [] # 12\n");
        test::writeFixtureFile(paths->getScriptPath(21), "const main = (c) => c;");
        test::writeFixtureFile(paths->getProvidersRootPath() + "/11/extra.yaml", "provider");
        // No record has the id 99. The file shows that a backup takes only what it is asked for,
        // and it has to survive a restore untouched.
        test::writeFixtureFile(paths->getProfilePath(99), "left behind");
    }

    // The version entry is what keeps a restore off the legacy path: settings without it are
    // converted as an old backup.
    static Json configWithVersion() {
        Json config = Json::parse(R"({"currentProfileId": 11})");
        config["version"] = 1;
        return config;
    }

    // Runs a backup to its end and returns the archive's path. `names` are bare file names, such
    // as "11.yaml", and the database may still be null.
    QString backup(QStringList names) {
        return runTask(backupTask(configWithVersion(), names, {}, paths.get(), database.get()));
    }

    // Puts `archive` where the restore reads it.
    void place(const QString& archive) {
        // QFile::copy never overwrites, so an archive placed earlier in the same test has to go
        // first. A failed ASSERT here leaves only this helper, not the calling test.
        QFile::remove(paths->backupFilePath());
        ASSERT_TRUE(QFile::copy(archive, paths->backupFilePath()));
    }

    // Runs the restore up to the staging step. The task gets the paths but no database object;
    // putting the staged files in place is left to the caller, through commitStagedFiles or
    // discardStagedFiles.
    RestoreResult restore(RestoreOptions options = {}) { return runTask(restoreTask(options, paths.get())); }

    // Turns the outcome into text: the message of the exception, or an empty string when the
    // restore succeeds. Tests therefore compare with "" to prove that an archive was accepted.
    std::string restoreFailure(RestoreOptions options = {}) {
        try {
            restore(options);
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }

    // Declared first and so destroyed last: the database closes its file before the folder around
    // it is deleted.
    QTemporaryDir root;
    QString homeDir;
    std::unique_ptr<AppPath> paths;
    std::unique_ptr<db::Database> database;
};

TEST_F(ArchiveTest, BackupAndRestoreRoundTrip) {
    seedClient();
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    BackupOptions options;
    options.progress = [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); };
    const QString archive = runTask(backupTask(configWithVersion(), {"11.yaml", "12.yaml", "21.js"}, options,
                                               paths.get(), database.get()));
    EXPECT_TRUE(archive.startsWith(paths->privateTempDirPath()));
    ASSERT_FALSE(progress.empty());
    // The last report must say that everything is done, whatever steps came before it.
    EXPECT_EQ(progress.back().first, progress.back().second);

    const auto entries = test::readZip(archive);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : entries) {
        names.push_back(name);
    }
    // The seeded home also holds 99.yaml and a provider file. Neither was named in the call, so
    // neither may appear here.
    EXPECT_EQ(names, (std::vector<std::string>{"config.json", "database.sqlite", "profiles/11.yaml",
                                               "profiles/12.yaml", "scripts/21.js"}));
    EXPECT_EQ(Json::parse(entries.at("config.json").toStdString()), configWithVersion());
    EXPECT_EQ(entries.at("profiles/11.yaml"), "proxies: [] # 11\n");
    // Only the archive is left in the temporary folder.
    EXPECT_EQ(QDir(paths->privateTempDirPath()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // The expected records are read from the live database now, to be compared with those the
    // restore takes from the archive.
    const auto stored = await(database->profilesDao().query().get());
    const auto storedScripts = await(database->scriptsDao().query().get());
    // Restore into a fresh home.
    QFile::remove(paths->getProfilePath(11));
    QFile::remove(paths->getProfilePath(12));
    QFile::remove(paths->getScriptPath(21));
    place(archive);
    const RestoreResult result = restore();
    EXPECT_EQ(result.data.configMap, configWithVersion());
    EXPECT_EQ(result.data.profiles, stored);
    EXPECT_EQ(result.data.scripts, storedScripts);
    EXPECT_EQ(result.data.rules.size(), 2u);
    EXPECT_EQ(result.data.links.size(), 2u);
    // Staged beside their targets, not yet in place.
    ASSERT_EQ(result.staged.size(), 3u);
    // Staging must not touch the target. Until the commit the profile is still missing, so a
    // caller can back out after a successful restore.
    EXPECT_FALSE(QFile::exists(paths->getProfilePath(11)));
    for (const StagedFile& file : result.staged) {
        // Being in the same folder also means being on the same file system, where a file can be
        // moved into place by a rename instead of a copy.
        EXPECT_EQ(QFileInfo(file.staged).absolutePath(), QFileInfo(file.target).absolutePath());
    }
    commitStagedFiles(result.staged);
    EXPECT_EQ(readFile(paths->getProfilePath(11)), "proxies: [] # 11\n");
    EXPECT_EQ(readFile(paths->getProfilePath(12)), "proxies: [] # 12\n");
    EXPECT_EQ(readFile(paths->getScriptPath(21)), "const main = (c) => c;");
}

TEST_F(ArchiveTest, BackupEdgeCases) {
    // No database file: an archive without it.
    QString archive = backup({});
    // seedClient() has not run yet, so the database pointer is null and the home has no database
    // file; the settings alone must still make a valid archive.
    auto entries = test::readZip(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries.count("config.json"));

    // Without profiles or scripts: the database and the settings only; the
    // provider file is never taken, whatever its name.
    seedClient();
    // The bare name is enough to select a file deep in the tree: extra.yaml lies under
    // providers/11 and is stored with that whole path below profiles/.
    archive = backup({"extra.yaml"});
    entries = test::readZip(archive);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : entries) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"config.json", "database.sqlite",
                                               "profiles/providers/11/extra.yaml"}));
    archive = backup({});
    // Two entries are config.json and database.sqlite. The profile and script files exist on disk
    // but were not named.
    EXPECT_EQ(test::readZip(archive).size(), 2u);
}

// Each step places another archive over the last one, from the smallest valid backup to a damaged
// one. The failing steps also fix which error is reported.
TEST_F(ArchiveTest, RestoreEdgeCases) {
    // Settings only.
    ASSERT_TRUE(test::writeZip(root.filePath("a.zip"), {{"config.json", R"({"version": 1, "x": 2})"}}));
    place(root.filePath("a.zip"));
    RestoreResult result = restore();
    EXPECT_EQ(result.data.configMap, Json::parse(R"({"version": 1, "x": 2})"));
    EXPECT_TRUE(result.data.profiles.empty());
    EXPECT_TRUE(result.staged.empty());

    // No config.json: the localized text.
    ASSERT_TRUE(test::writeZip(root.filePath("b.zip"), {{"database.sqlite", "x"}}));
    place(root.filePath("b.zip"));
    // The database entry is no database either, yet the missing settings are what gets reported.
    // The first check ties the message to the localized string, the second to its default English
    // text.
    EXPECT_EQ(restoreFailure(), AppLocalizations().invalidBackupFile().toStdString());
    EXPECT_EQ(restoreFailure(), "Invalid backup file");

    // Settings that are no map; an archive that is not one.
    ASSERT_TRUE(test::writeZip(root.filePath("c.zip"), {{"config.json", "[1]"}}));
    place(root.filePath("c.zip"));
    EXPECT_NE(restoreFailure().find("not a map"), std::string::npos);
    // Written straight to the path the restore reads, because there is no real archive to copy
    // there.
    test::writeFixtureFile(paths->backupFilePath(), "not a zip");
    EXPECT_NE(restoreFailure().find("cannot read the archive"), std::string::npos);

    // A damaged database: nothing reaches the home folder.
    ASSERT_TRUE(test::writeZip(root.filePath("d.zip"), {{"config.json", R"({"version": 1})"},
                                                        {"database.sqlite", QByteArray(8192, 'z')},
                                                        {"profiles/11.yaml", "p"}}));
    place(root.filePath("d.zip"));
    // A block of 'z' bytes lacks the SQLite file header, so the database cannot be opened. Only
    // the failure is required here, not its wording.
    EXPECT_FALSE(restoreFailure().empty());
    EXPECT_FALSE(QFile::exists(paths->getProfilePath(11)));
    // The listing includes hidden files, so a staged copy left under a dot name would be found
    // too.
    EXPECT_TRUE(filesBelow(paths->profilesPath()).isEmpty());
}

TEST_F(ArchiveTest, AMissingProfileFileLeavesNothingInTheHome) {
    seedClient();
    const QString archive = backup({"12.yaml", "21.js"});  // 11.yaml left out
    QFile::remove(paths->getProfilePath(11));
    place(archive);
    const RestoreResult result = restore();
    // The database in the archive still lists profile 11, but only 12.yaml and 21.js came with it,
    // so two files are staged and the missing one is no error.
    ASSERT_EQ(result.staged.size(), 2u);
    commitStagedFiles(result.staged);
    EXPECT_FALSE(QFile::exists(paths->getProfilePath(11)));
    // The restore folder does hold an 11.yaml, but an empty one, and it must not be staged:
    // committing it would put an empty profile in the home. The existence check is needed because
    // readFile() also returns nothing for a missing file.
    EXPECT_TRUE(QFile::exists(paths->restoreDirPath() + "/profiles/11.yaml"));
    EXPECT_EQ(readFile(paths->restoreDirPath() + "/profiles/11.yaml"), QByteArray());
}

// Settings without a version take the legacy path. The database entry here is plain text and would
// fail if it were opened, so the success of the restore shows that this path passes it over.
TEST_F(ArchiveTest, AnArchiveWithoutVersionIsConvertedAsLegacy) {
    ASSERT_TRUE(test::writeZip(root.filePath("legacy.zip"),
                               {{"config.json", QByteArray::fromStdString(test::legacySettings().dump())},
                                {"profiles/p-one.yaml", "proxies: [] # one\n"},
                                {"database.sqlite", "ignored"}}));
    place(root.filePath("legacy.zip"));
    const RestoreResult result = restore();
    ASSERT_EQ(result.data.profiles.size(), 2u);
    EXPECT_EQ(result.data.scripts.size(), 1u);
    EXPECT_EQ(result.data.rules.size(), 3u);
    // p_two's file was missing: only p-one's file and the script are staged.
    ASSERT_EQ(result.staged.size(), 2u);
    commitStagedFiles(result.staged);
    // Legacy profiles have names such as p-one, while the restored ones have numeric ids. The
    // target path therefore has to be built from the id in the result, and the first profile in
    // the result must be p-one.
    EXPECT_EQ(readFile(paths->getProfilePath(result.data.profiles[0].id)), "proxies: [] # one\n");
    EXPECT_FALSE(QFile::exists(paths->getProfilePath(result.data.profiles[1].id)));
}

TEST_F(ArchiveTest, DiscardedStagedFilesLeaveTheHomeAsItWas) {
    seedClient();
    const QString archive = backup({"11.yaml"});
    // Written after the backup, so the archive holds other content for the same profile. Finding
    // "local" at the end proves that the staged copy never replaced it.
    test::writeFixtureFile(paths->getProfilePath(11), "local");
    place(archive);
    const RestoreResult result = restore();
    discardStagedFiles(result.staged);
    EXPECT_EQ(readFile(paths->getProfilePath(11)), "local");
    // Hidden files are listed as well, so a staged file that was not removed would show up as a
    // fourth name. The provider subfolder is not counted, since only files are listed.
    EXPECT_EQ(QDir(paths->profilesPath()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"11.yaml", "12.yaml", "99.yaml"}));
}

// One entry that the restore has to skip. Without a mode it is written as an ordinary entry; with
// one, the Unix file type marks it as a link or a pipe.
struct CraftedCase {
    const char* name;
    std::optional<mode_t> mode;
};

TEST_F(ArchiveTest, CraftedNamesAndLinksAreSkipped) {
    const CraftedCase cases[] = {
        {"../escape-a", std::nullopt},
        {"..\\escape-b", std::nullopt},
        {"profiles/../../escape-c", std::nullopt},
        {"profiles\\..\\..\\escape-d", std::nullopt},
        {"/tmp/escape-e", std::nullopt},
        {"\\escape-f", std::nullopt},
        {"C:/escape-g", std::nullopt},
        {"c:\\escape-h", std::nullopt},
        {"\\\\server\\share\\escape-i", std::nullopt},
        {"//server/share/escape-j", std::nullopt},
        {"link-k", S_IFLNK | 0777},
        {"folder-l/", std::nullopt},
        {"fifo-m", S_IFIFO | 0644},
    };
    std::vector<ZipEntry> entries{{"config.json", R"({"version": 1})"}};
    for (const auto& c : cases) {
        // In a zip, the content of a symbolic link is its target, so for link-k this text would
        // make a link to /etc/passwd. For the other names it is just data.
        entries.push_back({c.name, "/etc/passwd", c.mode, {}});
    }
    // Two odd but harmless names that must be kept, so skipping cannot be too broad: the "./" part
    // is dropped, and the backslash splits a\b.txt into folder a and file b.txt.
    entries.push_back({"profiles/./kept.yaml", "fine", std::nullopt, {}});
    entries.push_back({"a\\b.txt", "backslash is a separator", std::nullopt, {}});
    ASSERT_TRUE(test::writeZip(root.filePath("crafted.zip"), entries));
    place(root.filePath("crafted.zip"));
    // Has to return without throwing: bad names are skipped one by one and do not make the whole
    // archive fail.
    restore();
    EXPECT_EQ(filesBelow(paths->restoreDirPath()),
              (QStringList{"a/b.txt", "config.json", "profiles/kept.yaml"}));
    // Nothing anywhere else in the test's folder, nor beside it.
    EXPECT_EQ(filesBelow(root.path()).filter("escape").size(), 0);
    EXPECT_FALSE(QFile::exists("/tmp/escape-e"));
    EXPECT_FALSE(QFile::exists(QDir(root.path()).absoluteFilePath("../escape-a")));
    for (const QString& name : QStringList{"escape-a", "escape-b", "escape-c", "escape-d"}) {
        EXPECT_FALSE(QFile::exists(paths->homeDirPath() + "/" + name)) << name.toStdString();
    }
    const auto safe = [](const char* name) { return safeEntryName(QString::fromUtf8(name)); };
    // Parts are resolved from left to right: a, then b, then ".." takes b away again, then c,
    // which leaves a/c. Climbing is allowed as long as it stays inside.
    EXPECT_EQ(safe("a/./b/../c"), std::optional<QString>("a/c"));
    EXPECT_EQ(safe("a//b"), std::optional<QString>("a/b"));
    // Nothing is left once ".." has removed a, and an empty name cannot be a file, so there is no
    // result.
    EXPECT_EQ(safe("a/.."), std::nullopt);
}

TEST_F(ArchiveTest, TooManyEntriesAreRefused) {
    // The count is checked against the central directory before anything is
    // unpacked; a small cap shows it without writing a zip of 20,000 entries
    // (which takes minutes under the sanitizers).
    EXPECT_EQ(RestoreOptions{}.maxEntries, 20000);
    RestoreOptions options;
    options.maxEntries = 50;
    std::vector<ZipEntry> entries{{"config.json", R"({"version": 1})"}};
    // Fifty files plus config.json make 51 entries, one over the cap.
    for (int i = 0; i < 50; ++i) {
        entries.push_back({"f/" + std::to_string(i), {}, std::nullopt, {}});
    }
    ASSERT_TRUE(test::writeZip(root.filePath("many.zip"), entries));
    place(root.filePath("many.zip"));
    EXPECT_NE(restoreFailure(options).find("more than 50 entries"), std::string::npos);
    // The refusal must come before config.json is written too, so not one file may be found.
    EXPECT_TRUE(filesBelow(paths->restoreDirPath()).isEmpty());
    // Exactly at the cap is still accepted.
    entries.pop_back();
    ASSERT_TRUE(test::writeZip(root.filePath("many.zip"), entries));
    place(root.filePath("many.zip"));
    // With one entry removed the archive holds exactly 50. The empty string means that the restore
    // went through, so the cap is inclusive.
    EXPECT_EQ(restoreFailure(options), "");
}

TEST_F(ArchiveTest, ASizeBombStopsAtTheCap) {
    const QString zeros = root.filePath("zeros");
    {
        // The inner block closes the file before the zip writer reads it.
        QFile file(zeros);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(64ll * 1024 * 1024));  // sparse: nothing written
    }
    ASSERT_TRUE(test::writeZip(root.filePath("bomb.zip"),
                               {{"config.json", R"({"version": 1})"}, {"bomb", {}, std::nullopt, zeros}}));
    QFile::remove(zeros);
    // 64 MiB of zeros pack into less than 1 MiB, so the size of the archive alone gives no warning
    // of what it unpacks to.
    EXPECT_LT(QFileInfo(root.filePath("bomb.zip")).size(), 1024 * 1024);
    place(root.filePath("bomb.zip"));
    RestoreOptions options;
    // An eighth of what the entry holds, so the restore has to stop on this cap and not for lack
    // of disk space.
    options.maxTotalBytes = 8 * 1024 * 1024;
    EXPECT_NE(restoreFailure(options).find("more than the allowed size"), std::string::npos);
    qint64 unpacked = 0;
    QDirIterator it(paths->restoreDirPath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        unpacked += QFileInfo(it.next()).size();
    }
    // The sum covers whatever the restore left on disk. A folder that was removed counts as 0 and
    // passes as well; what may not happen is more bytes than the cap allows.
    EXPECT_LE(unpacked, options.maxTotalBytes);
}

// Settings nested far deeper than any real document: refused when read, not
// copied level by level until the stack runs out.
TEST_F(ArchiveTest, DeeplyNestedSettingsAreRefused) {
    constexpr int kLevels = 100000;
    QByteArray nested;
    // Each level costs five bytes to open and one to close, which makes six; the 32 spare bytes
    // cover the outer object and the innermost 0.
    nested.reserve(kLevels * 6 + 32);
    nested += R"({"version": 1, "x": )";
    for (int i = 0; i < kLevels; ++i) {
        nested += R"({"a":)";
    }
    nested += "0";
    nested += QByteArray(kLevels, '}');
    nested += "}";
    ASSERT_TRUE(test::writeZip(root.filePath("deep.zip"), {{"config.json", nested}}));
    // The settings are about 600 KB of repeated text and shrink to under 4 KiB. Unpacked they are
    // still far below the 16 MiB limit for config.json, so it is the depth and not the size that
    // gets them refused.
    EXPECT_LT(QFileInfo(root.filePath("deep.zip")).size(), 4096);
    place(root.filePath("deep.zip"));
    const std::string failure = restoreFailure();
    EXPECT_NE(failure.find("config.json is not JSON"), std::string::npos) << failure;
    EXPECT_NE(failure.find("nests deeper"), std::string::npos) << failure;
    // The settings fail after they have been taken from the archive, so this also checks that the
    // restore folder is cleared away on a late error.
    EXPECT_FALSE(QFileInfo::exists(paths->restoreDirPath()));
}

// One archive that must be refused, with the limits it runs under and the message it must produce.
// Empty optional fields leave the archive or the defaults as they are.
struct RefusedCase {
    const char* what;
    std::vector<ZipEntry> entries;
    // Entry -> the uncompressed size its headers are made to declare.
    std::optional<std::pair<std::string, std::uint32_t>> declared;
    // Default-constructed caps are the production limits, which the cases with huge declared sizes
    // rely on.
    RestoreOptions caps;                    // only the caps are read
    std::optional<std::int64_t> freeBytes;  // none: the file system's answer
    // A part of the expected message, not the whole of it.
    const char* failure;
};

// Hostile archives are refused before anything is unpacked (or, for one that
// inflates past what it declares, at its declared size), and the restore
// folder, leftovers of an earlier restore included, is gone afterwards.
TEST_F(ArchiveTest, HostileArchivesAreRefusedAndLeaveNothing) {
    const QByteArray settings = R"({"version": 1})";
    // 1 MiB that packs very small. It is four times the total allowed by the small caps, and far
    // more than the 4096 bytes one case declares for it.
    const QByteArray zeros(1024 * 1024, '\0');
    // Kept in 32 bits like the size field of a zip header. Twice this value, 2 GiB, still fits
    // without wrapping.
    constexpr std::uint32_t kGiB = 1024u * 1024 * 1024;
    RestoreOptions small;
    small.maxEntries = 100;
    small.maxTotalBytes = 256 * 1024;
    small.maxConfigBytes = 1024;
    // The free space case offers exactly 1 MiB. The zeros alone would fill it, and the 14 bytes of
    // settings push the total over.
    const std::vector<RefusedCase> cases = {
        {"no settings",
         {{"database.sqlite", "x"}, {"profiles/1.yaml", "p"}},
         {},
         {},
         {},
         "Invalid backup file"},
        {"settings that are no map",
         {{"config.json", "[1]"}, {"profiles/1.yaml", "p"}},
         {},
         {},
         {},
         "not a map"},
        {"a bomb that declares 2 GiB",
         {{"config.json", settings}, {"bomb", zeros}},
         std::pair{std::string("bomb"), 2 * kGiB},
         {},
         {},
         "more than the allowed size"},
        {"settings that declare 512 MiB",
         {{"config.json", settings}},
         std::pair{std::string("config.json"), kGiB / 2},
         {},
         {},
         "config.json is larger than 16 MiB"},
        {"settings over a small cap",
         {{"config.json", settings + QByteArray(2048, ' ')}},
         {},
         small,
         {},
         "config.json is larger than"},
        {"a total over a small cap",
         {{"config.json", settings}, {"bomb", zeros}},
         {},
         small,
         {},
         "more than the allowed size"},
        {"an entry that inflates past its declared size",
         {{"config.json", settings}, {"profiles/1.yaml", zeros}},
         std::pair{std::string("profiles/1.yaml"), 4096u},
         {},
         {},
         "unpacks to more than its declared size"},
        {"too little free space",
         {{"config.json", settings}, {"bomb", zeros}},
         {},
         {},
         1024 * 1024,
         "not enough free space"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = root.filePath("hostile.zip");
        ASSERT_TRUE(test::writeZip(archive, c.entries));
        if (c.declared) {
            // The headers are changed after the archive is written, so the packed data stays real
            // while the declared size is false.
            ASSERT_TRUE(test::setDeclaredSize(archive, c.declared->first, c.declared->second));
        }
        // Keeps every case small on disk, so a refusal cannot come from the size of the archive
        // file itself.
        EXPECT_LT(QFileInfo(archive).size(), 64 * 1024);
        place(archive);
        // Planted before each run, so the folder exists beforehand and the check below proves that
        // it was removed, not merely never created.
        test::writeFixtureFile(paths->restoreDirPath() + "/profiles/earlier.yaml",
                               "left by an earlier restore");
        RestoreOptions options = c.caps;
        if (c.freeBytes) {
            // The number is copied into the callback, which answers the same for any folder and so
            // makes the outcome independent of the real disk.
            options.freeBytes = [free = *c.freeBytes](const QString&) { return std::optional(free); };
        }
        const std::string failure = restoreFailure(options);
        EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
        EXPECT_FALSE(QFileInfo::exists(paths->restoreDirPath()));
        // The home must stay empty too, including hidden staged files; some of these archives
        // carry a profile.
        EXPECT_TRUE(filesBelow(paths->profilesPath()).isEmpty());
    }
}

TEST_F(ArchiveTest, AnArchiveWithinTheCapsAndTheFreeSpaceIsRestored) {
    const QByteArray settings = R"({"version": 1})";
    ASSERT_TRUE(
        test::writeZip(root.filePath("fits.zip"),
                       {{"config.json", settings}, {"profiles/1.yaml", QByteArray(100 * 1024, 'p')}}));
    place(root.filePath("fits.zip"));
    RestoreOptions options;
    // Both caps are set to the exact sizes: 102400 bytes of profile plus 14 of settings give
    // 102414 in total, and 14 for config.json. One byte less in either would refuse the archive,
    // so this fixes the limits as inclusive.
    options.maxTotalBytes = 100 * 1024 + settings.size();
    options.maxConfigBytes = settings.size();
    QString asked;
    options.freeBytes = [&](const QString& folder) {
        asked = folder;
        return std::optional<std::int64_t>(2 * options.maxTotalBytes);
    };
    const RestoreResult result = restore(options);
    EXPECT_EQ(result.data.configMap, Json::parse(settings.toStdString()));
    // Free space must be asked for the folder that receives the files, since it could lie on
    // another file system than the archive.
    EXPECT_EQ(asked, paths->restoreDirPath());
    EXPECT_EQ(filesBelow(paths->restoreDirPath()), (QStringList{"config.json", "profiles/1.yaml"}));
}

// The ids passed in are those still in use; the result is the files that belong to none of them.
// Files are matched by the id in their name, so a name that is no id, like notes.txt, is listed in
// every case.
TEST_F(ArchiveTest, CleanUpListsFilesNoRecordRefersTo) {
    test::writeFixtureFile(paths->getProfilePath(7), "a");
    test::writeFixtureFile(paths->getProfilePath(8), "b");
    test::writeFixtureFile(paths->profilesPath() + "/notes.txt", "c");
    // A provider file directly in this folder follows its profile: it is kept while 7 is in use
    // and listed once it is not. The file in the subfolder 7 is listed in no case.
    test::writeFixtureFile(paths->getProvidersRootPath() + "/7.yaml", "d");
    test::writeFixtureFile(paths->getProvidersRootPath() + "/7/nested.yaml", "e");
    test::writeFixtureFile(paths->getScriptPath(5), "f");
    test::writeFixtureFile(paths->getScriptPath(6), "g");
    const struct {
        std::vector<std::int64_t> profiles;
        std::vector<std::int64_t> scripts;
        QStringList listed;
    } cases[] = {
        {{7}, {5}, {"profiles/8.yaml", "profiles/notes.txt", "scripts/6.js"}},
        {{},
         {},
         {"profiles/7.yaml", "profiles/8.yaml", "profiles/notes.txt", "profiles/providers/7.yaml",
          "scripts/5.js", "scripts/6.js"}},
        {{7, 8}, {5, 6}, {"profiles/notes.txt"}},
    };
    for (const auto& c : cases) {
        QStringList listed = await(shakingProfileTask(c.profiles, c.scripts, paths.get()));
        for (QString& path : listed) {
            // The task returns paths that include the home folder, which differs on each run; made
            // relative, they can be compared with fixed names. The order is compared as well.
            path = QDir(homeDir).relativeFilePath(path);
        }
        EXPECT_EQ(listed, c.listed);
    }
    // A missing folder lists nothing.
    AppPath empty({root.filePath("nowhere"), QDir::tempPath(), std::nullopt, homeDir});
    // Calls the plain function instead of the task, on a home that was never created. The missing
    // folders must count as empty and not as an error.
    EXPECT_TRUE(shakeProfiles({}, {}, empty).isEmpty());
}

}  // namespace
}  // namespace brisel
