// The shared posters' temporary folders in a process of their own: the
// next share removes the previous folder, and the application's end the
// last one, so nothing is left in the temporary folder afterwards.

#include "tests/support/test_util.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(SharedPosters, NoFolderIsLeftAfterTheApplicationEnds) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(SHARE_EXIT_PROBE), {});
    ASSERT_TRUE(test::waitForExit(probe));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    const QByteArray errors = probe.readAllStandardError();
    EXPECT_EQ(probe.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(test::sanitizerReportIn(errors)) << errors.toStdString();
    const QStringList paths =
        QString::fromLocal8Bit(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(paths.size(), 2);
    for (const QString& path : paths) {
        EXPECT_TRUE(path.endsWith(QStringLiteral("/brisel_poster.png"))) << path.toStdString();
        EXPECT_TRUE(path.startsWith(temp.path() + QLatin1Char('/'))) << path.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath())) << path.toStdString();
    }
    EXPECT_NE(QFileInfo(paths[0]).absolutePath(), QFileInfo(paths[1]).absolutePath());
    EXPECT_TRUE(
        QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace brisel
