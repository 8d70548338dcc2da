/*
 * Checks copyFileAtomically with a single target that is replaced by a large source, then by an
 * empty one, and then survives sources that fail. After the copies the test compares the bytes,
 * and it lists the folder to catch temporary files left beside the target.
 */
#include "app/common/private_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace brisel {
namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it; a failed one leaves only this helper, not the
// calling test.
void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(PrivateFiles, CopyReplacesAtomicallyAndFailuresLeaveTheTargetAsItWas) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out/archive.zip"));

    // Several pieces long, with an odd tail, so the piecewise copy joins them right.
    QByteArray big;
    // Makes 2,621,447 bytes, 2.5 MiB plus 7. Without the i >> 8 term the pattern would repeat
    // every 256 bytes, which could hide misplaced blocks.
    for (int i = 0; big.size() < (5 << 19) + 7; ++i) big.append(static_cast<char>(i * 31 + (i >> 8)));
    const QString source = dir.filePath(QStringLiteral("picked.zip"));
    put(source, big);
    // The folder "out" does not exist yet, so the copy has to create it.
    copyFileAtomically(source, target);
    EXPECT_EQ(contentOf(target), big);
    struct stat mode {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    const auto onlyTarget = QStringList{QStringLiteral("archive.zip")};
    const auto entries = [&] {
        // Hidden files are listed too, or a leftover whose name starts with a dot would go
        // unnoticed.
        return QDir(dir.filePath(QStringLiteral("out")))
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    EXPECT_EQ(entries(), onlyTarget);

    // An empty source gives an empty file.
    const QString empty = dir.filePath(QStringLiteral("empty.zip"));
    put(empty, {});
    copyFileAtomically(empty, target);
    EXPECT_EQ(contentOf(target), QByteArray());
    // The target is empty after the last copy; known content is needed to tell an untouched file
    // from an emptied one.
    put(target, "kept");

    // A missing source fails at once; a folder opens but fails on reading.
    for (const QString& bad : {dir.filePath(QStringLiteral("vanished.zip")), dir.path()}) {
        EXPECT_THROW(copyFileAtomically(bad, target), FileWriteError) << bad.toStdString();
        EXPECT_EQ(contentOf(target), "kept");
        EXPECT_EQ(entries(), onlyTarget);
    }
}

}  // namespace
}  // namespace brisel
