// The WebDAV form and its reachability check, and the backup page's four
// runs against a loopback WebDAV server, with real archives and scripted
// file pickers.

#include "app/common/app_path.h"
#include "app/common/crypto/data_protection.h"
#include "app/common/service_slot.h"
#include "app/desktop/picker.h"
#include "app/views/backup/backup_view_model.h"
#include "app/views/backup/dav_connection.h"
#include "app/views/backup/webdav_form.h"
#include "net_standin/webdav_server.h"
#include "tests/support/build_paths.h"
#include "tests/support/scripted_dialog_host.h"
#include "tests/support/seeded_home.h"
#include "tests/support/task_await.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using net_standin::WebDavServer;

const QString kSeed = brisel::test::sourcePath("/tests/fixtures/ui/default");

// File dialogs that answer from the test: each request waits for `answer`.
class ScriptedFileDialogs : public FileDialogs {
  public:
    QCoro::Task<std::optional<QString>> openFile(QString, QStringList) override { return wait(); }
    QCoro::Task<std::optional<QString>> saveFile(QString, QString fileName) override {
        names.push_back(fileName);
        return wait();
    }
    // Empties the slot before completing, so a request made while the waiter resumes finds it free
    // and is not wiped afterwards. With no request waiting it does nothing.
    void answer(std::optional<QString> path) {
        if (pending) std::exchange(pending, std::nullopt)->complete(std::move(path));
    }
    int requests = 0;
    QStringList names;
    std::optional<Completer<std::optional<QString>>> pending;

  private:
    // One request can wait at a time, since emplace replaces the slot. The future is taken out
    // before suspending because answer() clears pending while this coroutine still waits on it.
    QCoro::Task<std::optional<QString>> wait() {
        ++requests;
        pending.emplace();
        Future<std::optional<QString>> future = pending->future();
        co_return co_await future;
    }
};

TEST(WebDavForm, FieldsAreCheckedWithTheirMessages) {
    struct Case {
        QString address, account, password;
        bool addressOk, accountOk, passwordOk;
    };
    // The last two cases are about length: an address of 2061 characters (8 + 2048 + 5), an
    // account of 129 and a password of 513 are refused.
    const std::vector<Case> cases = {
        {"https://127.0.0.1:1/dav/remote.php/dav", "me", "pw", true, true, true},
        {"http://127.0.0.1:8080/", "me", "pw", true, true, true},
        {"dav.example.org", "me", "pw", false, true, true},
        {"ftp://dav.example.org/", "me", "pw", false, true, true},
        {"", "", "", false, false, false},
        {"https://" + QString(2048, 'a') + ".org/", "me", "pw", false, true, true},
        {"https://x.org/", QString(129, 'u'), QString(513, 'p'), true, false, false},
    };
    for (const Case& c : cases) {
        const WebDavFormErrors errors = checkWebDavForm(c.address, c.account, c.password);
        EXPECT_EQ(errors.address.isEmpty(), c.addressOk) << c.address.left(40).toStdString();
        EXPECT_EQ(errors.account.isEmpty(), c.accountOk);
        EXPECT_EQ(errors.password.isEmpty(), c.passwordOk);
    }
    const WebDavFormErrors errors = checkWebDavForm("example", "", "");
    EXPECT_EQ(errors.address, QStringLiteral("Please enter a valid WebDAV address"));
    EXPECT_EQ(errors.account, QStringLiteral("Account cannot be empty"));
    EXPECT_EQ(errors.password, QStringLiteral("Password cannot be empty"));
}

// Joins a seeded home, a scripted dialog host and a loopback WebDAV server. Members are declared
// in order of need and destroyed in reverse: the key folder before the data protection that uses
// it, that before the home, and the remote folder before the server that serves it.
class BackupPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(remote.isValid());
        // Every question gets the next scripted answer, else a confirmation
        // (the success messages), so no question outlives the test.
        dialogs.setResponder([this](const DialogRequest&) -> std::optional<DialogAnswer> {
            // A test queues its answers before it acts, as the front one goes to the first
            // question asked.
            if (answers.empty()) return DialogAnswer(true);
            const DialogAnswer next = answers.front();
            answers.pop_front();
            return next;
        });
    }

    // Every question answered and its asker resumed before the home goes.
    void TearDown() override {
        EXPECT_TRUE(test::waitFor([&] { return home.state().dialogs().pending().empty(); }));
        test::drainPostedEvents();
    }

    Cell<std::optional<DAVProps>>& dav() { return home.state().container().settings().davSetting; }
    // Reads the address from the running server, so it cannot be called after server.reset().
    // Targets built with different users count as different servers to the connection check.
    std::optional<DAVProps> target(std::string user = "me") {
        return DAVProps(server->baseUrl() + "/", std::move(user), "pw", "backup.zip");
    }
    // Uploads land in this folder of the directory the server serves; the client adds the folder
    // itself.
    QString remoteArchive(const QString& name = QStringLiteral("backup.zip")) const {
        return remote.filePath(QStringLiteral("BriselVPN/") + name);
    }
    // The local copy that backup and restore work on; the tests expect it gone after a restore,
    // whether done or given up.
    QString workingArchive() const { return appPath().backupFilePath(); }

    // The settings' secrets are sealed under a key of this test's own.
    QTemporaryDir keys;
    Installed<DataProtection> protection{keys.filePath(QStringLiteral("user.key")).toStdString()};
    test::SeededHome home{kSeed};
    test::ScriptedDialogHost dialogs{home.state().dialogs()};
    std::deque<DialogAnswer> answers;
    QTemporaryDir remote;
    std::unique_ptr<WebDavServer> server = std::make_unique<WebDavServer>(remote.path().toStdString());
};

TEST_F(BackupPageTest, TheFormStoresNewAndEditedTargetsAndAsksBeforePlainHttp) {
    WebDavFormModel form(dav());
    EXPECT_FALSE(form.editing());
    form.setAddress(QString::fromStdString(server->baseUrl() + "/"));
    form.setAccount(QStringLiteral("me"));
    form.setPassword(QStringLiteral("pw"));
    // Plain http: declined stores nothing.
    answers.push_back(false);
    EXPECT_FALSE(test::await(form.submitTask()));
    EXPECT_FALSE(dav().value().has_value());
    EXPECT_TRUE(dialogs.seen().back().message.contains(QStringLiteral("unencrypted")));
    answers.push_back(true);
    EXPECT_TRUE(test::await(form.submitTask()));
    ASSERT_TRUE(dav().value().has_value());
    // No name was entered, so a new target gets this default.
    EXPECT_EQ(dav().value()->fileName, "backup.zip");
    EXPECT_EQ(dav().value()->password, "pw");

    // Editing keeps the file name; https needs no question.
    DAVProps named = *dav().value();
    // A name other than the default, so that keeping it can be told from setting it again.
    named.fileName = "mine.zip";
    dav().set(named);
    WebDavFormModel edit(dav());
    EXPECT_TRUE(edit.editing());
    edit.setAddress(QStringLiteral("https://127.0.0.1:1/dav/"));
    const std::size_t asked = dialogs.seen().size();
    EXPECT_TRUE(test::await(edit.submitTask()));
    EXPECT_EQ(dialogs.seen().size(), asked);
    EXPECT_EQ(dav().value()->fileName, "mine.zip");
    EXPECT_EQ(dav().value()->uri, "https://127.0.0.1:1/dav/");

    // A refused field keeps the form open and stores nothing.
    edit.setPassword({});
    // The password is checked before anything is written, so the target stored earlier stays
    // whole.
    EXPECT_FALSE(test::await(edit.submitTask()));
    EXPECT_EQ(edit.passwordError(), QStringLiteral("Password cannot be empty"));
    EXPECT_EQ(dav().value()->password, "pw");

    QSignalSpy done(&edit, &WebDavFormModel::done);
    edit.remove();
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(dav().value().has_value());
}

TEST_F(BackupPageTest, TheIndicatorFollowsTheServerAndOnlyServerChangesCheckAgain) {
    DAVConnectionController controller;
    QSignalSpy changed(&controller, &DAVConnectionController::valueChanged);
    test::await(controller.update(target()));
    EXPECT_EQ(controller.value(), true);
    // The number goes up with each new check, so an equal number later means none was started.
    const int generation = controller.generation();

    // Only the file name: no new check, but the new client carries the name.
    DAVProps renamed = *target();
    renamed.fileName = "other.zip";
    test::await(controller.update(renamed));
    EXPECT_EQ(controller.generation(), generation);
    // The client is replaced even without a check; otherwise the next upload would still use the
    // old name.
    EXPECT_EQ(controller.client()->backupFile(), QStringLiteral("/BriselVPN/other.zip"));

    // The server gone: unreachable.
    const DAVProps stopped = *target("someone");
    // Stopped only after the target was built from its address. The changed user makes this a new
    // check, which then finds no listener; with the old user the earlier true would stand.
    server.reset();
    test::await(controller.update(stopped));
    EXPECT_EQ(controller.value(), false);
    // No target: false.
    test::await(controller.update(std::nullopt));
    EXPECT_EQ(controller.value(), false);
    EXPECT_EQ(controller.client(), nullptr);
}

TEST_F(BackupPageTest, AStaleAnswerFromAReplacedTargetIsDropped) {
    // A server that takes the connection and never answers.
    QTcpServer silent;
    // The system accepts the connection for the listening socket, so the request is sent and waits
    // for a reply.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Short timeouts let the unanswered check end by itself within the test.
    DAVConnectionController controller([](const DAVProps& props) {
        return std::make_shared<DAVClient>(props, DavTimeouts{2s, 1s, 1s});
    });
    // futureOf starts the check without waiting for it, so the next update overtakes it.
    auto slow = futureOf(controller.update(
        DAVProps("http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/", "me", "pw")));
    // No value while a check is running.
    EXPECT_EQ(controller.value(), std::nullopt);
    test::await(controller.update(target()));
    EXPECT_EQ(controller.value(), true);
    // Waits until the first check has ended; only then does the next line prove that its late
    // answer left the newer true in place.
    ASSERT_TRUE(test::settle(slow));
    EXPECT_EQ(controller.value(), true);

    // After dispose nothing changes the value.
    auto late = futureOf(controller.update(target("late")));
    controller.dispose();
    ASSERT_TRUE(test::settle(late));
    // The check was under way when dispose ran, so its answer must not fill the value in.
    EXPECT_EQ(controller.value(), std::nullopt);
}

TEST_F(BackupPageTest, BackupToWebDavAndRestoreOnlyProfilesKeepsTheSettings) {
    dav().set(target());
    BackupViewModel page;
    // 1 is the reachable state; the page starts the check by itself from the stored target.
    ASSERT_TRUE(test::waitFor([&] { return page.connectivity() == 1; }));
    // The runs return an optional bool: true when done, false when the user declined or cancelled,
    // and empty when the run failed or did not start because another was running.
    EXPECT_EQ(test::await(page.backupOnWebDAVTask()), true);
    EXPECT_TRUE(QFileInfo(remoteArchive()).size() > 0);
    EXPECT_EQ(dialogs.seen().back().message, QStringLiteral("Backup success"));

    // The file name goes to the next upload without a new check.
    page.setFileName(QStringLiteral("second.zip"));
    // Read straight away, with no wait: a new check would have moved this off 1.
    EXPECT_EQ(page.connectivity(), 1);
    EXPECT_EQ(test::await(page.backupOnWebDAVTask()), true);
    EXPECT_TRUE(QFileInfo::exists(remoteArchive(QStringLiteral("second.zip"))));

    // A setting changed after the backup stays with "only profiles".
    ThemeProps theme = home.state().container().settings().themeSetting.value();
    // The archives were made while this was false, so its value afterwards tells whether settings
    // were restored.
    theme.pureBlack = true;
    home.state().container().settings().themeSetting.set(theme);
    EXPECT_EQ(test::await(page.restoreOnWebDAVTask(RestoreOption::onlyProfiles)), true);
    EXPECT_TRUE(home.state().container().settings().themeSetting.value().pureBlack);
    EXPECT_EQ(dialogs.seen().back().message, QStringLiteral("Restore success"));
    EXPECT_FALSE(QFileInfo::exists(workingArchive()));

    // "All" brings the archive's settings back.
    EXPECT_EQ(test::await(page.restoreOnWebDAVTask(RestoreOption::all)), true);
    // Now second.zip is restored, the name set above; the theme it holds is the one from before
    // the change.
    EXPECT_FALSE(home.state().container().settings().themeSetting.value().pureBlack);
}

TEST_F(BackupPageTest, RestoringAllWithAnotherTargetAsksFirst) {
    dav().set(target("first"));
    BackupViewModel page;
    ASSERT_EQ(test::await(page.backupOnWebDAVTask()), true);
    // The same server under another account now.
    dav().set(target("second"));
    ThemeProps theme = home.state().container().settings().themeSetting.value();
    theme.pureBlack = true;
    home.state().container().settings().themeSetting.set(theme);
    // Declines only a question that names the account in the archive and confirms the others.
    dialogs.setResponder([](const DialogRequest& request) -> std::optional<DialogAnswer> {
        return DialogAnswer(!request.message.contains(QStringLiteral("first")));
    });
    EXPECT_EQ(test::await(page.restoreOnWebDAVTask(RestoreOption::all)), false);
    const auto& asked = dialogs.seen();
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [&](const DialogRequest& r) {
        return r.message.contains(QString::fromStdString(server->baseUrl()));
    }));
    // Declining leaves the target and the settings as they were, and no working archive behind.
    EXPECT_EQ(dav().value()->user, "second");
    EXPECT_TRUE(home.state().container().settings().themeSetting.value().pureBlack);
    EXPECT_FALSE(QFileInfo::exists(workingArchive()));
}

TEST_F(BackupPageTest, LocalBackupGoesThroughTheSavePicker) {
    auto files = std::make_shared<ScriptedFileDialogs>();
    BackupViewModel page;
    page.setPicker(std::make_shared<Picker>(files, appPath().downloadDirPath()));
    QTemporaryDir out;
    const QString chosen = out.filePath(QStringLiteral("saved.zip"));

    // Runs until the picker is asked and stays there, which lets the test look at the page in
    // mid-run.
    auto saving = futureOf(page.backupOnLocalTask());
    ASSERT_TRUE(test::waitFor([&] { return files->pending.has_value(); }));
    EXPECT_TRUE(page.running());
    EXPECT_TRUE(files->names.back().startsWith(QStringLiteral("BriselVPN_backup_")));
    EXPECT_TRUE(files->names.back().endsWith(QStringLiteral(".zip")));
    // A second run does not start while this one runs.
    EXPECT_EQ(test::await(page.restoreOnLocalTask(RestoreOption::all)), std::nullopt);
    // Still one request: the refused run did not reach the picker.
    EXPECT_EQ(files->requests, 1);
    files->answer(chosen);
    ASSERT_TRUE(test::settle(saving));
    EXPECT_EQ(saving.result(), true);
    EXPECT_FALSE(page.running());
    QFile archive(chosen);
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    // Zip files begin with these two letters, so this shows that an archive was written to the
    // chosen path.
    EXPECT_TRUE(archive.read(2) == "PK");

    // Cancelled: nothing written, nothing shown.
    const std::size_t shown = dialogs.seen().size();
    auto cancelled = futureOf(page.backupOnLocalTask());
    ASSERT_TRUE(test::waitFor([&] { return files->pending.has_value(); }));
    files->answer(std::nullopt);
    ASSERT_TRUE(test::settle(cancelled));
    EXPECT_EQ(cancelled.result(), false);
    EXPECT_EQ(dialogs.seen().size(), shown);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("saved.zip")});
}

TEST_F(BackupPageTest, LocalRestoreOfAnUnreadableFileShowsItsErrorAndRestoresNothing) {
    auto files = std::make_shared<ScriptedFileDialogs>();
    BackupViewModel page;
    page.setPicker(std::make_shared<Picker>(files, appPath().downloadDirPath()));
    // An archive an earlier run left must not be restored instead.
    QDir().mkpath(QFileInfo(workingArchive()).absolutePath());
    {
        // Puts a file where the working archive goes; if the failed copy were overlooked, the
        // restore would pick this one up.
        QFile left(workingArchive());
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("PK-left-over");
    }
    const Config before = home.state().container().config();
    auto restoring = futureOf(page.restoreOnLocalTask(RestoreOption::all));
    ASSERT_TRUE(test::waitFor([&] { return files->pending.has_value(); }));
    // A path inside the home where no file exists, so reading the picked file fails.
    files->answer(home.homePath() + QStringLiteral("/vanished.zip"));
    ASSERT_TRUE(test::settle(restoring));
    // Empty and not false: a failed run differs from a cancelled one, and it shows a message.
    EXPECT_EQ(restoring.result(), std::nullopt);
    ASSERT_FALSE(dialogs.seen().empty());
    EXPECT_EQ(dialogs.seen().back().title, QStringLiteral("Restore"));
    EXPECT_TRUE(dialogs.seen().back().message.contains(QStringLiteral("vanished.zip")));
    // The leftover is removed even though the new file could not be read.
    EXPECT_FALSE(QFileInfo::exists(workingArchive()));
    EXPECT_TRUE(home.state().container().config() == before);
}

}  // namespace
}  // namespace brisel
