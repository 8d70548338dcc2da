// Profile files with the real stand-in core validating the content and a
// loopback subscription server.

#include "app/profile_io/profile_files.h"

#include "app/common/service_slot.h"
#include "app/core/core_event_manager.h"
#include "app/core/core_rpc_client.h"
#include "app/core/desktop/desktop_core_transport_binding.h"
#include "app/core/desktop/ipc_core_transport.h"
#include "app/l10n/app_localizations.h"
#include "net_standin/http_server.h"
#include "tests/common/task_util.h"
#include "tests/core/core_test_support.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using net_standin::HttpServer;
using net_standin::Reply;
using test::runTask;

// Drives ProfileFiles through download, validation by a running core process and replacement of
// the file on disk. The fixture starts the core and a server with four routes; a test builds a
// Profile whose address picks the route, then compares the bytes at the profile's path. One
// content is accepted, one is rejected for its negative port, and an older one is put in place
// beforehand so that replacement and survival can be told apart. Whether an update succeeds or
// fails, the private temporary folder has to be empty afterwards.
const QByteArray kGood = "mixed-port: 7899\nmode: rule\nproxies: []\n";
const QByteArray kOld = "mixed-port: 7001\nproxies: []\n";
const QByteArray kBad = "mixed-port: -1\n";

// A file that cannot be opened reads as empty, so a test that must tell a missing file from an
// empty one asks QFile::exists too.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The folder is made first, since opening a file for writing does not create its parents.
// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ProfileFilesTest : public ::testing::Test, protected test::CoreRoadFixture {
  protected:
    // The order matters: the paths feed build(), and the controller must exist by the time it is
    // dereferenced for ProfileFiles.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        paths = std::make_unique<AppPath>(AppPath::Locations{root.filePath(QStringLiteral("home")),
                                                             QDir::tempPath(), std::nullopt,
                                                             brisel::test::programPath("")});
        build(*paths);
        openPipe();
        startCore();
        files = std::make_unique<ProfileFiles>(*controller, request, *paths);
        // The spaces around the file name are deliberate: a label taken from this header has to
        // come out trimmed.
        server.route("GET", "/good", [](const auto&) {
            return Reply::text(200, kGood.toStdString())
                .withHeader("Subscription-Userinfo", "upload=1; download=2; total=3; expire=4")
                .withHeader("Content-Disposition", "attachment; filename=\"  Office Net  \"");
        });
        server.route("GET", "/plain", [](const auto&) { return Reply::text(200, kGood.toStdString()); });
        server.route("GET", "/bad", [](const auto&) { return Reply::text(200, kBad.toStdString()); });
        server.route("GET", "/missing", [](const auto&) { return Reply::text(404, "gone"); });
    }

    void TearDown() override { finish(coreExit); }

    // The fixed id decides both the path the tests look at and the last fallback for a label,
    // "4242". A null path gives an empty address, which stands for a profile imported from a file.
    Profile profile(const std::string& label, const char* path) {
        Profile p;
        p.id = 4242;
        p.label = label;
        p.url = path ? server.baseUrl() + path : "";
        return p;
    }

    // Hidden files count as leftovers as well; subfolders do not.
    bool tempFolderEmpty() const {
        return QDir(paths->privateTempDirPath()).isEmpty(QDir::Files | QDir::Hidden);
    }

    std::optional<int> coreExit = 0;  // how the core ends by tear-down; none: killed by the test
    QTemporaryDir root;
    std::unique_ptr<AppPath> paths;
    Request request;
    HttpServer server;
    // Declared last and so destroyed first, while the paths and the request it was built with
    // still exist.
    std::unique_ptr<ProfileFiles> files;
};

TEST_F(ProfileFilesTest, AcceptedContentReplacesTheProfileFile) {
    // An old file is there first, so the test shows a replacement and not just a creation.
    writeFile(paths->getProfilePath(4242), kOld);
    const Profile updated = runTask(files->update(profile("   ", "/good?token=t")));
    EXPECT_EQ(readFile(paths->getProfilePath(4242)), kGood);
    EXPECT_EQ(updated.label, "Office Net");
    ASSERT_TRUE(updated.subscriptionInfo.has_value());
    EXPECT_EQ(updated.subscriptionInfo->upload, 1);
    EXPECT_EQ(updated.subscriptionInfo->download, 2);
    EXPECT_EQ(updated.subscriptionInfo->total, 3);
    EXPECT_EQ(updated.subscriptionInfo->expire, 4);
    EXPECT_TRUE(updated.lastUpdateDate.has_value());
    EXPECT_EQ(updated.url, server.baseUrl() + "/good?token=t");
    EXPECT_TRUE(tempFolderEmpty());
}

TEST_F(ProfileFilesTest, LabelsAndSubscriptionInfoFallBack) {
    const struct {
        std::string label;
        const char* path;
        std::string expected;
    } cases[] = {
        {"  Mine  ", "/good", "Mine"},   // the own label wins, trimmed
        {"   ", "/good", "Office Net"},  // the disposition's file name, trimmed
        {"   ", "/plain", "4242"},       // the id
    };
    for (const auto& c : cases) {
        const Profile updated = runTask(files->update(profile(c.label, c.path)));
        EXPECT_EQ(updated.label, c.expected) << c.path;
    }
    // Without the header: four zeros, not none.
    Profile withInfo = profile("x", "/plain");
    // Starts from nines, so the zeros below can only come from the update and not from a default
    // left in place.
    withInfo.subscriptionInfo = SubscriptionInfo::formHString("upload=9; download=9; total=9; expire=9");
    const Profile updated = runTask(files->update(withInfo));
    ASSERT_TRUE(updated.subscriptionInfo.has_value());
    EXPECT_EQ(*updated.subscriptionInfo, SubscriptionInfo::formHString(std::nullopt));
    EXPECT_EQ(updated.subscriptionInfo->upload, 0);
    EXPECT_EQ(updated.subscriptionInfo->expire, 0);
}

TEST_F(ProfileFilesTest, RejectedContentFailsWithTheCoresMessageAndKeepsTheOldFile) {
    writeFile(paths->getProfilePath(4242), kOld);
    // Asks the same core directly for its message, so the test does not depend on the wording.
    const std::string expected = runTask(controller->validateConfigWithData(QString::fromUtf8(kBad)));
    ASSERT_FALSE(expected.empty());
    // Caught by hand because the text matters as well as the type; ADD_FAILURE covers the case
    // where nothing is thrown.
    try {
        runTask(files->update(profile("x", "/bad")));
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), expected);
    }
    EXPECT_EQ(readFile(paths->getProfilePath(4242)), kOld);
    EXPECT_TRUE(tempFolderEmpty());

    // A failed download writes nothing either.
    try {
        runTask(files->update(profile("x", "/missing")));
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        // The user sees the localized network message, not the reply's body "gone".
        EXPECT_EQ(QString::fromUtf8(error.what()), AppLocalizations().networkException());
    }
    EXPECT_EQ(readFile(paths->getProfilePath(4242)), kOld);
    EXPECT_TRUE(tempFolderEmpty());
}

TEST_F(ProfileFilesTest, NoCoreMeansNoSaveAndNoTemporaryFile) {
    writeFile(paths->getProfilePath(4242), kOld);
    // The client is closed before its peer dies, and coreExit is cleared so that tear-down does
    // not expect an exit status of 0 from a killed process.
    test::await(client->close());
    coreExit = std::nullopt;
    test::killAndCheck(core);
    EXPECT_ANY_THROW(runTask(files->saveFile(profile("x", nullptr), kGood)));
    EXPECT_EQ(readFile(paths->getProfilePath(4242)), kOld);
    EXPECT_TRUE(tempFolderEmpty());
}

TEST_F(ProfileFilesTest, CheckAndUpdateDownloadsOnlyAMissingFileWithAnAddress) {
    // Imported from a file: nothing is downloaded or written.
    EXPECT_EQ(runTask(files->checkAndUpdateAndCopy(profile("x", nullptr))), std::nullopt);
    EXPECT_FALSE(QFile::exists(paths->getProfilePath(4242)));
    EXPECT_EQ(server.requestCount(), 0u);

    // The same profile id, now with an address and still without a file: the one combination that
    // downloads.
    const auto fetched = runTask(files->checkAndUpdateAndCopy(profile("x", "/plain")));
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(readFile(paths->getProfilePath(4242)), kGood);
    EXPECT_EQ(server.requestCount(), 1u);
    // Present now: nothing more.
    EXPECT_EQ(runTask(files->checkAndUpdateAndCopy(profile("x", "/plain"))), std::nullopt);
    // A count that stays at 1 shows that the existing file was enough.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(ProfileFilesTest, FileCreatesAMissingFileEmpty) {
    const QString path = files->file(profile("x", nullptr));
    EXPECT_EQ(path, paths->getProfilePath(4242));
    // Asked separately, because readFile gives the same empty bytes for a missing file.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(readFile(path), QByteArray());
}

}  // namespace
}  // namespace brisel
