/*
 * Checks that the preferences file and the client's other private files survive failures and stay
 * readable by their owner alone. Preferences loads its JSON file when constructed, answers from
 * what it loaded and writes the file on a change. The tests therefore open a second store on the
 * same path to see what really reached the disk. The later tests cover the temporary folder, the
 * home folder and the process umask.
 */
#include "app/prefs/preferences.h"

#include "app/common/app_path.h"
#include "app/common/private_files.h"
#include "tests/common/qt_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

namespace brisel {
namespace {

// A file that cannot be opened reads as empty bytes.
QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Returns void because ASSERT_TRUE needs that. The bytes are flushed when the file goes out of
// scope at the end.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Only the permission bits are kept, without the file type. The struct starts zeroed, so a failed
// stat gives mode 0.
mode_t modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

// A JSON array nested `levels` deep.
QByteArray deeplyNested(int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); }

class PreferencesTest : public ::testing::Test {
  protected:
    // Must stay before path, whose initialiser uses it.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("preferences.json"));
};

TEST_F(PreferencesTest, RoundTripThroughTheFile) {
    {
        Preferences store(path);
        // A missing file is a usable, empty store: it is initialised, has no settings and reports
        // version 0.
        EXPECT_TRUE(store.isInit());
        EXPECT_EQ(store.getConfigMap(), std::nullopt);
        EXPECT_EQ(store.getVersion(), 0);
        EXPECT_TRUE(store.saveConfig(Config()));
        store.setVersion(1);
        EXPECT_TRUE(store.set("tandrel_config", Json(R"({"mixed-port": 7891})")));
        EXPECT_TRUE(store.set("account.token", "t"));
    }
    EXPECT_EQ(modeOf(path), 0600u);
    // Reads the file afresh, so the values below come from the disk and not from the first store's
    // memory.
    Preferences again(path);
    EXPECT_TRUE(again.isInit());
    EXPECT_EQ(again.getConfigMap(), Config().toJson());
    EXPECT_EQ(Config::fromJson(*again.getConfigMap()), Config());
    EXPECT_EQ(again.getVersion(), 1);
    EXPECT_EQ(again.getTandrelConfigMap(), Json::parse(R"({"mixed-port": 7891})"));
    again.clearTandrelConfig();
    EXPECT_EQ(again.getTandrelConfigMap(), std::nullopt);
    // Clearing one group of settings leaves the other keys alone, whereas clearPreferences empties
    // everything and writes an empty object.
    EXPECT_EQ(again.get("account.token"), Json("t"));
    again.clearPreferences();
    EXPECT_EQ(again.getVersion(), 0);
    EXPECT_EQ(again.get("account.token"), std::nullopt);
    EXPECT_EQ(Json::parse(readAll(path).toStdString()), Json::object());
}

// The damage covers a file cut short, valid JSON that is not an object, bytes that are not UTF-8,
// and nesting 100000 levels deep, which must be refused without exhausting the stack. Such a store
// answers as if empty and refuses to write, so the damaged file stays as it was found.
TEST_F(PreferencesTest, ADamagedFileIsNotOpened) {
    for (const QByteArray& damaged :
         {QByteArray("{\"config\": "), QByteArray("[1, 2]"), QByteArray("\xff\xfe"),
          "{\"version\": 1, \"x\": " + deeplyNested(100000) + "}"}) {
        writeRaw(path, damaged);
        Preferences store(path);
        EXPECT_FALSE(store.isInit());
        EXPECT_EQ(store.getConfigMap(), std::nullopt);
        EXPECT_EQ(store.getVersion(), 0);
        EXPECT_EQ(store.getTandrelConfigMap(), std::nullopt);
        EXPECT_FALSE(store.saveConfig(Config()));
        store.setVersion(1);
        store.clearPreferences();
        EXPECT_EQ(readAll(path), damaged);  // writes do nothing
    }
}

// The settings are stored as JSON text inside a JSON string, so they are parsed separately from
// the file around them. A bad inner text loses only those settings, and the version beside them
// can still be read.
TEST_F(PreferencesTest, SettingsThatAreNotJsonReadAsNoneWhileTheVersionStillReads) {
    // The quotes are escaped because this text is pasted into a JSON string; after the outer parse
    // it reads as an object whose x is the nested array.
    const QByteArray nested = "{\\\"x\\\": " + deeplyNested(100000) + "}";
    for (const QByteArray& config : {QByteArray("{not json"), nested}) {
        writeRaw(path, R"({"config": ")" + config + R"(", "version": 1, "tandrel_config": "[]"})");
        Preferences store(path);
        EXPECT_TRUE(store.isInit());
        EXPECT_EQ(store.getConfigMap(), std::nullopt);
        EXPECT_EQ(store.getVersion(), 1);
        EXPECT_EQ(store.getTandrelConfigMap(), std::nullopt);  // not a map
    }
}

TEST_F(PreferencesTest, AFailedWriteLeavesTheOldFile) {
    Preferences store(path);
    ASSERT_TRUE(store.saveConfig(Config()));
    store.setVersion(1);
    const QByteArray before = readAll(path);
    // Files may not grow beyond 64 bytes: writing the new store fails midway.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit fails with an error the store can report; by
    // default the signal would end the process.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit is lowered, so the process may raise it again afterwards without
    // privileges.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // EXPECT_THROW does not leave the test on failure, so the limit and the signal handler are put
    // back in either case.
    EXPECT_THROW(store.set("big", std::string(4096, 'x')), PreferencesError);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(readAll(path), before);
    // The failed value is gone from memory too, so the store still agrees with its file.
    EXPECT_EQ(store.get("big"), std::nullopt);
    EXPECT_EQ(store.getVersion(), 1);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(PreferencesTest, AnInterruptedWriteLeavesTheOldFile) {
    Preferences store(path);
    store.setVersion(1);
    const QByteArray before = readAll(path);
    // What a crash between writing and renaming leaves: a stray temporary file.
    writeRaw(dir.filePath(QStringLiteral(".preferences.json.1234abcd")), R"({"version": 2)");
    // The stray file claims version 2; reading 1 shows that it is neither loaded nor moved into
    // place.
    Preferences reopened(path);
    EXPECT_EQ(reopened.getVersion(), 1);
    EXPECT_EQ(readAll(path), before);
}

TEST(PrivateFiles, TempFolderIsPrivateAndEmptiedAtStart) {
    QTemporaryDir home;
    const AppPath paths({home.path(), QDir::tempPath(), std::nullopt, home.path()});
    const QString folder = paths.privateTempDirPath();
    EXPECT_EQ(folder, home.filePath(QStringLiteral(".tmp")));
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // Stands for a file left by an earlier run. The folder was widened to 0755 just above, so both
    // its mode and its contents need correcting.
    writeRaw(folder + QStringLiteral("/templeft"), "crash");
    preparePrivateTempDir(folder);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::Files | QDir::Hidden));

    // This only chooses a name. The file must not exist yet, or the exclusive write below would
    // fail.
    const QString a = paths.tempFilePath();
    EXPECT_TRUE(a.startsWith(folder + QStringLiteral("/temp")));
    writePrivateFile(a, "secret");
    EXPECT_EQ(modeOf(a), 0600u);
    EXPECT_EQ(readAll(a), "secret");
    // Exclusive: an existing file is never reused.
    EXPECT_THROW(writePrivateFile(a, "again"), FileWriteError);
    EXPECT_EQ(readAll(a), "secret");
}

// Folders made for the client's files are 0700 at every level, and the
// home folder is narrowed to 0700 at start, whatever the umask.
TEST(PrivateFiles, FoldersAreTheUsersAloneWhateverTheUmask) {
    // The umask belongs to the whole process, so the old one is kept and put back. With a umask of
    // 0 nothing is masked, and the 0700 of the first folders must come from the functions
    // themselves.
    QTemporaryDir root;
    const mode_t previous = ::umask(0);
    const QString nested = root.filePath(QStringLiteral("a/b/c"));
    ensurePrivateFolder(nested);
    const QString home = root.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));  // as an earlier version left it
    ::chmod(QFile::encodeName(home).constData(), 0777);
    preparePrivateHome(home);
    const QString fresh = root.filePath(QStringLiteral("fresh/home"));
    preparePrivateHome(fresh);
    // After the start's own step, what anything in the process makes is
    // private too.
    keepNewFilesPrivate();
    const QString made = root.filePath(QStringLiteral("made/by/qt"));
    ASSERT_TRUE(QDir().mkpath(made));
    // Qt is given no permissions here, so the 0600 expected for this file can come only from the
    // umask that keepNewFilesPrivate set.
    writeRaw(made + QStringLiteral("/file"), "x");
    ::umask(previous);
    // The modes are read after the old umask is back, which is fine because a umask affects files
    // only when they are created. The parents "a", "a/b" and "fresh" are listed because each level
    // made on the way must be private, not just the last.
    const struct {
        QString path;
        mode_t mode;
    } cases[] = {
        {root.filePath(QStringLiteral("a")), 0700},
        {root.filePath(QStringLiteral("a/b")), 0700},
        {nested, 0700},
        {home, 0700},
        {root.filePath(QStringLiteral("fresh")), 0700},
        {fresh, 0700},
        {root.filePath(QStringLiteral("made")), 0700},
        {made, 0700},
        {made + QStringLiteral("/file"), 0600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modeOf(c.path), c.mode) << c.path.toStdString();
    }
}

}  // namespace
}  // namespace brisel
