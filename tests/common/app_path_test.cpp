/*
 * These tests check how the application's file layout is derived from four base locations, and how
 * a layout can be replaced for a while. The first two build layouts from made-up directories and
 * compare the resulting paths as strings. The last one looks at the real system locations and at
 * the layout returned by appPath.
 */
#include "app/common/app_path.h"

#include "app/common/service_slot.h"
#include "tests/common/qt_print.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(AppPath, Layout) {
    // The values are given in the order home, temporary, download and executable directory.
    const AppPath paths({"/h", "/t", "/dl", "/prog"});
    // An identifier can be text or a 64-bit integer. The largest such integer is included to show
    // that all its digits reach the file name.
    const std::vector<std::pair<QString, QString>> cases = {
        {paths.homeDirPath(), "/h"},
        {paths.profilesPath(), "/h/profiles"},
        {paths.getProvidersRootPath(), "/h/profiles/providers"},
        {paths.getProfilePath(QString("1704067200")), "/h/profiles/1704067200.yaml"},
        {paths.getProfilePath(std::int64_t{9223372036854775807}), "/h/profiles/9223372036854775807.yaml"},
        {paths.scriptsDirPath(), "/h/scripts"},
        {paths.getScriptPath(std::int64_t{42}), "/h/scripts/42.js"},
        {paths.databasePath(), "/h/database.sqlite"},
        {paths.configFilePath(), "/h/config.yaml"},
        {paths.backupFilePath(), "/h/backup.zip"},
        {paths.restoreDirPath(), "/h/restore"},
        {paths.lockFilePath(), "/h/Brisel.lock"},
        {paths.preferencesPath(), "/h/preferences.json"},
        {paths.downloadDirPath(), "/dl"},
        {paths.executableDirPath(), "/prog"},
        {paths.dataDirPath(), "/prog/data"},
        {paths.assetsDirPath(), "/prog/assets"},
        {paths.manifestPath(), "/prog/manifest.json"},
        {paths.corePath(), "/prog/OmbrixCore" + AppPath::executableExtension()},
        {paths.helperPath(), "/prog/BriselHelperService" + AppPath::executableExtension()},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
    }
#ifdef Q_OS_WIN
    EXPECT_EQ(AppPath::executableExtension(), ".exe");
#else
    EXPECT_EQ(AppPath::executableExtension(), "");
#endif
}

TEST(AppPath, TempFilesAreFreshAndDownloadsFallBackToHome) {
    // Without a download directory the home directory takes its place. The temporary location
    // given here is /t, yet temporary files go to .tmp below home.
    const AppPath paths({"/h", "/t", std::nullopt, "/prog"});
    const QString a = paths.tempFilePath();
    const QString b = paths.tempFilePath();
    // Two calls in a row must differ, so callers do not end up writing to the same file.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith("/h/.tmp/temp")) << a.toStdString();
    EXPECT_EQ(paths.privateTempDirPath(), "/h/.tmp");
    EXPECT_EQ(paths.downloadDirPath(), "/h");
}

TEST(AppPath, SystemLocations) {
    const auto locations = AppPath::systemLocations();
    // Only the end is fixed, since the part before it depends on the platform and the user.
    EXPECT_TRUE(locations.homeDir.endsWith("/BriselVPN")) << locations.homeDir.toStdString();
    EXPECT_EQ(locations.executableDir, QCoreApplication::applicationDirPath());
    EXPECT_EQ(locations.tempDir, QDir::tempPath());
    // The application's own name is left as it was.
    EXPECT_NE(QCoreApplication::applicationName(), "BriselVPN");

    // Remembered before anything is installed, so the last check can show that the very same
    // object is back and not merely an equal one.
    const AppPath* outer = &appPath();
    {
        // A layout installed over the program's shadows it while it lives.
        Installed<AppPath> mine(AppPath::Locations{"/x", "/t", std::nullopt, "/p"});
        EXPECT_EQ(appPath().databasePath(), "/x/database.sqlite");
        // Compares addresses: appPath must hand out the installed object itself.
        EXPECT_EQ(&appPath(), mine.get());
    }
    EXPECT_EQ(&appPath(), outer);
}

}  // namespace
}  // namespace brisel
