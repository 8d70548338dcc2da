// The in-app browser's environment: one creation for every caller, folders
// tried in order and proven writable, the runtime missing, every folder
// failing, a retry after a failure, a reset, and the private temporary
// folder's checks.

#include "app/custom/browser/browser_environment.h"

#include "tests/custom/custom_test_support.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;

struct EnvironmentFixture {
    test::TempDir dir;
    QString root = QString::fromStdString(dir.path().string());
    int queries = 0;
    int creations = 0;
    std::optional<Completer<std::optional<QString>>> heldQuery;  // set: the query waits for it
    std::optional<QString> runtime = QStringLiteral("6.4.2");
    std::function<Future<BrowserEnvironmentPtr>(const QString&)> make = [](const QString& folder) {
        return Future<BrowserEnvironmentPtr>::ready(std::make_shared<BrowserEnvironment>(folder));
    };
    QStringList candidates;
    bool engineAllowed = true;
    std::unique_ptr<BrowserEnvironmentService> service;

    EnvironmentFixture() {
        // A folder that cannot be made, even by root: its parent is a file.
        QFile blocker(path("blocked"));
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        candidates = {path("blocked/webview2"), path("support/webview2"), path("documents/webview2")};
        BrowserEnvironmentHooks hooks;
        hooks.runtimeVersion = [this] {
            ++queries;
            if (heldQuery) {
                return heldQuery->future();
            }
            return Future<std::optional<QString>>::ready(runtime);
        };
        hooks.createEnvironment = [this](const QString& folder) {
            ++creations;
            return make(folder);
        };
        hooks.candidates = [this] { return candidates; };
        hooks.engineAllowed = [this] { return engineAllowed; };
        hooks.runtimeTimeout = 200ms;
        hooks.creationTimeout = 200ms;
        service = std::make_unique<BrowserEnvironmentService>(hooks);
    }
    QString path(const QString& relative) const { return QDir(root).filePath(relative); }
    BrowserEnvironmentPtr ensure() {
        Future<BrowserEnvironmentPtr> future = service->ensureInitialized();
        EXPECT_TRUE(test::waitFor([&] { return future.isCompleted(); }));
        return future.result();
    }
};

TEST(BrowserEnvironmentTest, TwoCallersShareOneCreationInTheFirstWritableFolder) {
    EnvironmentFixture f;
    f.heldQuery.emplace();
    auto first = f.service->ensureInitialized();
    auto second = f.service->ensureInitialized();
    EXPECT_FALSE(first.isCompleted());
    f.heldQuery->complete(QStringLiteral("6.4.2"));
    ASSERT_TRUE(test::waitFor([&] { return first.isCompleted() && second.isCompleted(); }));
    ASSERT_TRUE(first.result());
    EXPECT_EQ(first.result(), second.result());
    EXPECT_EQ(f.queries, 1);
    EXPECT_EQ(f.creations, 1);
    // The unwritable cache candidate was skipped; the probe is gone.
    EXPECT_EQ(first.result()->userDataFolder(), f.path("support/webview2"));
    EXPECT_FALSE(QFileInfo::exists(f.path("support/webview2/.webview_probe")));
    EXPECT_FALSE(f.service->lastError());
    EXPECT_TRUE(f.service->runtimeAvailable());

    // Later calls answer at once, without the folders.
    QDir(f.path("support")).removeRecursively();
    auto later = f.service->ensureInitialized();
    EXPECT_TRUE(later.isCompleted());
    EXPECT_EQ(later.result(), first.result());
    EXPECT_EQ(f.queries, 1);
}

TEST(BrowserEnvironmentTest, TheRuntimeMissingOrItsQueryFailing) {
    EnvironmentFixture f;
    f.runtime.reset();
    EXPECT_EQ(f.ensure(), nullptr);
    EXPECT_FALSE(f.service->runtimeAvailable());
    EXPECT_EQ(f.service->lastError(), BrowserEnvironmentService::runtimeMissingText());
    EXPECT_EQ(f.creations, 0);

    // A query that never answers fails the call; the next call asks again.
    f.heldQuery.emplace();
    auto silent = f.service->ensureInitialized();
    ASSERT_TRUE(test::waitFor([&] { return silent.isCompleted(); }));
    EXPECT_TRUE(silent.isFailed());
    EXPECT_FALSE(f.service->runtimeAvailable());
    f.heldQuery.reset();
    f.runtime = QStringLiteral("6.4.2");
    ASSERT_TRUE(f.ensure());
    EXPECT_EQ(f.queries, 3);
    EXPECT_TRUE(f.service->runtimeAvailable());
}

TEST(BrowserEnvironmentTest, EveryFolderFailingThenARetryFromTheStart) {
    EnvironmentFixture f;
    // The support folder is taken by a file; creation in documents fails.
    QFile(f.path("support")).open(QIODevice::WriteOnly);
    f.make = [](const QString&) -> Future<BrowserEnvironmentPtr> {
        return Future<BrowserEnvironmentPtr>::failed(
            std::make_exception_ptr(std::runtime_error("engine said no")));
    };
    EXPECT_EQ(f.ensure(), nullptr);
    EXPECT_TRUE(f.service->runtimeAvailable());
    EXPECT_EQ(f.service->lastError(),
              BrowserEnvironmentService::initFailedText() + QStringLiteral("engine said no"));
    EXPECT_EQ(f.creations, 1);

    // A creation that never completes times out like a failure.
    f.make = [](const QString&) { return Completer<BrowserEnvironmentPtr>().future(); };
    EXPECT_EQ(f.ensure(), nullptr);
    EXPECT_TRUE(f.service->lastError()->contains(QStringLiteral("创建环境超时")));

    // No folder at all.
    f.candidates.clear();
    EXPECT_EQ(f.ensure(), nullptr);
    EXPECT_EQ(f.service->lastError(),
              BrowserEnvironmentService::initFailedText() + BrowserEnvironmentService::noFolderText());

    // Fixed: the next call starts again with the runtime query.
    f.candidates = {f.path("documents/webview2")};
    f.make = [](const QString& folder) {
        return Future<BrowserEnvironmentPtr>::ready(std::make_shared<BrowserEnvironment>(folder));
    };
    const int queries = f.queries;
    ASSERT_TRUE(f.ensure());
    EXPECT_EQ(f.queries, queries + 1);
    EXPECT_FALSE(f.service->lastError());
}

TEST(BrowserEnvironmentTest, AResetForgetsEverythingButACreationUnderWayStillLands) {
    EnvironmentFixture f;
    ASSERT_TRUE(f.ensure());
    f.service->reset();
    EXPECT_FALSE(f.service->hasEnvironment());
    EXPECT_FALSE(f.service->runtimeAvailable());
    EXPECT_FALSE(f.service->lastError());

    f.heldQuery.emplace();
    auto running = f.service->ensureInitialized();
    f.service->reset();
    f.heldQuery->complete(QStringLiteral("6.4.2"));
    ASSERT_TRUE(test::waitFor([&] { return running.isCompleted(); }));
    // Abandoned by the reset before it had an environment: nothing lands.
    EXPECT_EQ(running.result(), nullptr);
    EXPECT_FALSE(f.service->hasEnvironment());

    // Past the runtime query, a reset does not stop the environment.
    f.heldQuery.reset();
    Completer<BrowserEnvironmentPtr> creation;
    f.make = [&](const QString&) { return creation.future(); };
    auto second = f.service->ensureInitialized();
    ASSERT_TRUE(test::waitFor([&] { return f.creations == 2; }));
    f.service->reset();
    creation.complete(std::make_shared<BrowserEnvironment>(f.path("support/webview2")));
    ASSERT_TRUE(test::waitFor([&] { return second.isCompleted(); }));
    EXPECT_TRUE(second.result());
    EXPECT_TRUE(f.service->hasEnvironment());
}

TEST(BrowserEnvironmentTest, ThePrivateTemporaryFolderIsThisUsersAlone) {
    test::TempDir temp;
    // Put back as it was however the case ends (unset stays unset: an empty
    // TMPDIR fails every later temporary folder of this program).
    struct Restore {
        bool was = qEnvironmentVariableIsSet("TMPDIR");
        QByteArray previous = qgetenv("TMPDIR");
        ~Restore() {
            if (was) {
                qputenv("TMPDIR", previous);
            } else {
                qunsetenv("TMPDIR");
            }
        }
    } restore;
    qputenv("TMPDIR", QByteArray::fromStdString(temp.path().string()));
    const QString candidate = BrowserEnvironmentService::privateTempCandidate();
    const QString rootFolder = QFileInfo(candidate).path();
    EXPECT_TRUE(candidate.startsWith(QString::fromStdString(temp.path().string())));
    // Not a default any more: without its private folder the profile goes
    // off the record.
    EXPECT_FALSE(BrowserEnvironmentService::defaultCandidates().contains(candidate));

    BrowserEnvironmentService::prepareFolder(candidate);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(rootFolder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    ASSERT_EQ(::lstat(QFile::encodeName(candidate).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Opened to others, or a link planted in its place: refused.
    ::chmod(QFile::encodeName(rootFolder).constData(), 0777);
    EXPECT_THROW(BrowserEnvironmentService::prepareFolder(candidate), std::runtime_error);
    QDir(rootFolder).removeRecursively();
    const QString elsewhere = QString::fromStdString((temp.path() / "elsewhere").string());
    QDir().mkpath(elsewhere);
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(rootFolder).constData()),
              0);
    EXPECT_THROW(BrowserEnvironmentService::prepareFolder(candidate), std::runtime_error);
}

// Root with the sandbox on would end the process inside the engine: no
// profile is made, and the reason stays for the page.
TEST(BrowserEnvironmentTest, AsRootWithTheSandboxOnNoProfileIsMade) {
    struct Case {
        unsigned user;
        const char* disableSandbox;
        const char* flags;
        bool mayStart;
    };
    for (const Case& c :
         {Case{1000, "", "", true}, Case{0, "", "", false}, Case{0, "0", "", false}, Case{0, "1", "", true},
          Case{0, "", "--disable-gpu --no-sandbox", true}, Case{0, "", "--no-sandboxing", false}}) {
        SCOPED_TRACE(testing::Message() << c.user << " '" << c.disableSandbox << "' '" << c.flags << "'");
        EXPECT_EQ(BrowserEnvironmentService::engineMayStart(c.user, QString::fromLatin1(c.disableSandbox),
                                                            QString::fromLatin1(c.flags)),
                  c.mayStart);
    }

    EnvironmentFixture f;
    f.engineAllowed = false;
    EXPECT_EQ(f.ensure(), nullptr);
    EXPECT_EQ(f.creations, 0);
    EXPECT_EQ(f.service->lastError(), BrowserEnvironmentService::administratorText());
    // The runtime is there: the page offers no download.
    EXPECT_TRUE(f.service->runtimeAvailable());
}

TEST(BrowserEnvironmentTest, TheTestSwitchSimulatesTheRuntimeMissingAndTheEnvironmentLost) {
    EnvironmentFixture f;
    using Failure = BrowserEnvironmentService::SimulatedFailure;
    int lost = 0;
    QObject::connect(f.service.get(), &BrowserEnvironmentService::environmentLost, [&] { ++lost; });

    // No runtime, without asking the real one.
    f.service->simulate(Failure::runtimeMissing);
    EXPECT_EQ(f.ensure(), nullptr);
    EXPECT_EQ(f.service->lastError(), BrowserEnvironmentService::runtimeMissingText());
    EXPECT_FALSE(f.service->runtimeAvailable());
    EXPECT_EQ(f.queries, 0);
    EXPECT_EQ(lost, 0);
    f.service->simulate(Failure::none);
    f.service->reset();
    const BrowserEnvironmentPtr made = f.ensure();
    ASSERT_TRUE(made);

    // The environment in use is lost: the pages are told, the service
    // forgets it, and no profile can be made while the switch is on.
    f.service->simulate(Failure::environmentLost);
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(f.service->hasEnvironment());
    EXPECT_FALSE(f.service->runtimeAvailable());
    EXPECT_EQ(f.ensure(), nullptr);
    EXPECT_TRUE(f.service->runtimeAvailable());
    EXPECT_TRUE(f.service->lastErrorText().startsWith(BrowserEnvironmentService::initFailedText()));
    // Nothing more to lose: no further report.
    f.service->simulate(Failure::environmentLost);
    EXPECT_EQ(lost, 1);

    f.service->simulate(Failure::none);
    f.service->reset();
    const BrowserEnvironmentPtr again = f.ensure();
    ASSERT_TRUE(again);
    EXPECT_NE(again, made);
    EXPECT_FALSE(f.service->lastError());
}

}  // namespace
}  // namespace brisel
