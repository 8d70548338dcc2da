/*
 * Drives the file dialogs without a window. A request from the picker or from HostedFileDialogs
 * waits in a FileDialogHost, and the test plays the user by calling accept or reject on it, which
 * completes the pending future. The tests cover what the host is told to show, how the answer is
 * turned into a local path, the queueing of requests, and a host that is absent or destroyed.
 */
#include "app/widgets/file_dialogs.h"

#include "app/desktop/picker.h"
#include "tests/support/task_await.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace brisel {
namespace {

using test::settle;
using test::waitFor;

// Member order matters: the picker's start folder comes from dir and the dialogs point at host, so
// both must be built earlier and destroyed later.
struct Hosted {
    QTemporaryDir dir;
    FileDialogHost host;
    std::shared_ptr<HostedFileDialogs> dialogs =
        std::make_shared<HostedFileDialogs>([this] { return &host; });
    Picker picker{dialogs, dir.path()};

    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(QDir(dir.path()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
};

TEST(FileDialogs, ThePickerAsksTheHostAndGetsTheChosenFile) {
    Hosted h;
    // The space and the Cyrillic letters must survive the way through a file URL and back.
    const QString picked = h.write(QStringLiteral("配置 профиль.yaml"), "proxies: []\n");
    const auto chosen = futureOf(h.picker.pickerFile(true));
    ASSERT_TRUE(waitFor([&] { return h.host.active(); }));
    EXPECT_EQ(h.host.mode(), "open");
    EXPECT_EQ(h.host.folder(), QUrl::fromLocalFile(h.dir.path()));
    EXPECT_TRUE(h.host.nameFilters().isEmpty());
    h.host.accept(QUrl::fromLocalFile(picked));
    ASSERT_TRUE(settle(chosen));
    ASSERT_TRUE(chosen.result().has_value());
    EXPECT_EQ(chosen.result()->path, picked);
    EXPECT_EQ(chosen.result()->bytes, QByteArray("proxies: []\n"));
    EXPECT_FALSE(h.host.active());
}

// An accepted address that is not a local file is treated like a cancelled dialog, giving nullopt
// instead of an error.
TEST(FileDialogs, CancelledOrNotALocalPlaceGivesNothing) {
    struct Row {
        const char* tag;
        QUrl url;  // empty: the dialog was rejected
    };
    const Row rows[] = {
        {"rejected", QUrl()},
        {"web address", QUrl(QStringLiteral("https://example.org/a.yaml"))},
        {"resource", QUrl(QStringLiteral("qrc:/a.yaml"))},
    };
    for (const Row& row : rows) {
        Hosted h;
        const auto chosen = futureOf(h.picker.pickerFile());
        ASSERT_TRUE(waitFor([&] { return h.host.active(); })) << row.tag;
        if (row.url.isEmpty()) {
            h.host.reject();
        } else {
            h.host.accept(row.url);
        }
        ASSERT_TRUE(settle(chosen)) << row.tag;
        EXPECT_EQ(chosen.result(), std::nullopt) << row.tag;
    }
}

TEST(FileDialogs, ASaveProposesTheNameInTheStartFolderOnly) {
    Hosted h;
    // Only the last part of the proposed name is kept, so "../../outside/日志 log.txt" becomes "日志
    // log.txt" inside the start folder. The place the user then picks is used as it is.
    const auto saved = futureOf(h.picker.saveFile(QStringLiteral("../../outside/日志 log.txt"), "line\n"));
    ASSERT_TRUE(waitFor([&] { return h.host.active(); }));
    EXPECT_EQ(h.host.mode(), "save");
    EXPECT_EQ(h.host.proposedFile(),
              QUrl::fromLocalFile(QDir(h.dir.path()).filePath(QStringLiteral("日志 log.txt"))));
    const QString target = QDir(h.dir.path()).filePath(QStringLiteral("chosen.txt"));
    h.host.accept(QUrl::fromLocalFile(target));
    ASSERT_TRUE(settle(saved));
    EXPECT_EQ(saved.result(), std::optional<QString>(target));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("line\n"));
}

TEST(FileDialogs, RequestsShowOneAtATimeInOrder) {
    Hosted h;
    QSignalSpy changed(&h.host, &FileDialogHost::currentChanged);
    const auto first = futureOf(h.dialogs->openFile(h.dir.path(), {QStringLiteral("Images (*.png)")}));
    const auto second = futureOf(h.dialogs->openFolder(h.dir.path()));
    // The count includes the dialog on show, so two means one visible and one waiting.
    ASSERT_TRUE(waitFor([&] { return h.host.pending() == 2; }));
    EXPECT_EQ(h.host.mode(), "open");
    EXPECT_EQ(h.host.nameFilters(), QStringList{QStringLiteral("Images (*.png)")});
    h.host.accept(QUrl::fromLocalFile(QStringLiteral("/a/b.png")));
    ASSERT_TRUE(settle(first));
    EXPECT_EQ(first.result(), std::optional<QString>(QStringLiteral("/a/b.png")));
    EXPECT_EQ(h.host.mode(), "folder");
    EXPECT_TRUE(h.host.proposedFile().isEmpty());
    // The trailing slash of a chosen folder is dropped: "/a/c/" comes back as "/a/c".
    h.host.accept(QUrl::fromLocalFile(QStringLiteral("/a/c/")));
    ASSERT_TRUE(settle(second));
    EXPECT_EQ(second.result(), std::optional<QString>(QStringLiteral("/a/c")));
    // One change each for the first request appearing, the second taking its place and the host
    // becoming empty.
    EXPECT_GE(changed.count(), 3);
}

TEST(FileDialogs, WithoutAWindowOrWhenItGoesTheDialogIsCancelled) {
    // With no host to ask, the request must finish by itself, as nobody could ever answer it.
    HostedFileDialogs none([] { return nullptr; });
    const auto nothing = futureOf(none.openFile(QDir::tempPath(), {}));
    ASSERT_TRUE(settle(nothing));
    EXPECT_EQ(nothing.result(), std::nullopt);

    auto host = std::make_unique<FileDialogHost>();
    HostedFileDialogs going([&host] { return host.get(); });
    const auto open = futureOf(going.saveFile(QDir::tempPath(), QStringLiteral("a.txt")));
    ASSERT_TRUE(waitFor([&] { return host->active(); }));
    // Destroying the host with a dialog open has to complete the waiting future, or its caller
    // would hang.
    host.reset();
    ASSERT_TRUE(settle(open));
    EXPECT_EQ(open.result(), std::nullopt);
}

}  // namespace
}  // namespace brisel
