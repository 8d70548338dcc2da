// The profile actions with loopback subscription servers and the stand-in
// core: adding from an address, a file and a QR code, the automatic pass
// with an injected clock, updating, deleting and the proxy picks.

#include "app/providers/actions/profiles_action.h"

#include "net_standin/http_server.h"
#include "tests/actions/core_fixture.h"
#include "tests/support/qr_png.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using net_standin::Reply;
using test::await;
using test::failureOf;
using test::waitFor;
using test::writeQrPng;

// Plays the user at the file dialogs: a test queues paths in answers beforehand, and each dialog
// the picker opens takes the next one. Opening and saving draw from the same queue, so the order
// of the entries must match the order in which the dialogs appear.
class AnsweringDialogs : public FileDialogs {
  public:
    std::vector<std::optional<QString>> answers;
    QCoro::Task<std::optional<QString>> openFile(QString, QStringList) override { co_return next(); }
    QCoro::Task<std::optional<QString>> saveFile(QString, QString) override { co_return next(); }

  private:
    // Takes the oldest answer off the queue. With nothing queued it returns no path instead of
    // waiting, so a test that forgets an answer cannot block here. The answer is copied out before
    // the erase, which would otherwise invalidate the element it came from.
    std::optional<QString> next() {
        if (answers.empty()) {
            return std::nullopt;
        }
        auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

// Runs a real ProfilesAction against a plain vector of profiles, a loopback subscription server
// and the fixture's core. The closures that make() installs either change the members below or
// record what the action asked for, and the tests then compare those members.
class ProfilesActionTest : public test::CoreFixture {
  protected:
    // The base set-up has to come first, because ProfileFiles is built on the core controller that
    // it creates.
    void SetUp() override {
        test::CoreFixture::SetUp();
        // The handler reads profileText, disposition and replyDelay when a request arrives, so a
        // test can change the next reply at any time without registering the route again.
        server.route("GET", "/sub", [this](const net_standin::Request&) {
            ++downloads;
            Reply reply = Reply::text(200, profileText);
            // An empty disposition leaves the header out altogether, which is how a test gets a
            // reply that suggests no file name.
            if (!disposition.empty()) {
                reply.withHeader("Content-Disposition", "attachment; filename=\"" + disposition + "\"");
            }
            reply.withHeader("subscription-userinfo", "upload=1; download=2; total=30; expire=0");
            reply.delay = replyDelay;
            return reply;
        });
        files = std::make_unique<ProfileFiles>(*core, request, appPath());
        dialogs = std::make_shared<AnsweringDialogs>();
    }

    // Takes things down in the reverse order of use: the action holds plain pointers to files and
    // core, and files was built on the core, which the base tear-down destroys. Calling the base
    // first would leave both pointing at a controller that is gone.
    void TearDown() override {
        action.reset();
        files.reset();
        test::CoreFixture::TearDown();
    }

    // Builds the action over this fixture's state. Its callbacks capture the fixture and read the
    // members at call time, so profiles, currentId and now may be set before or after this call.
    // Calling it again replaces the action and ends the life of the earlier reference.
    ProfilesAction& make() {
        ProfilesActionContext context;
        context.profiles = [this] { return profiles; };
        context.putProfile = [this](const Profile& p) {
            // Counts each store, whether it replaces a profile with the same id or appends a new
            // one. Deletions go through another callback and are not counted.
            ++writes;
            for (Profile& existing : profiles) {
                if (existing.id == p.id) {
                    existing = p;
                    return;
                }
            }
            profiles.push_back(p);
        };
        context.deleteProfile = [this](std::int64_t id) -> QCoro::Task<void> {
            std::erase_if(profiles, [id](const Profile& p) { return p.id == id; });
            co_return;
        };
        context.currentProfileId = [this] { return currentId; };
        context.setCurrentProfileId = [this](std::optional<std::int64_t> id) { currentId = id; };
        context.setUpdating = [this](const std::string& key, bool on) { updating[key] = on; };
        context.applyProfileDebounce = [this] { ++applied; };
        context.setRunning = [this](bool running) -> QCoro::Task<void> {
            runningSet.push_back(running);
            co_return;
        };
        // Stands for the global state's loading run: the failure under its title.
        context.loadingRun = [this](QString tag, QString title,
                                    std::function<QCoro::Task<void>()> work) -> QCoro::Task<void> {
            loadingTags.push_back(tag);
            try {
                // The task is kept in a named local so that it lives until the await has finished.
                // Because a std::exception ends in the handler below, awaiting an add succeeds
                // even when the add failed; tests must look at shown to tell the difference.
                auto running = work();
                co_await running;
            } catch (const std::exception& error) {
                shown.push_back({title, QString::fromUtf8(error.what())});
            }
        };
        context.notify = [this](const QString& text) { notified.push_back(text); };
        // The picker shares the dialogs with the fixture, so a test can queue further answers
        // after the action has been built.
        context.picker = std::make_shared<Picker>(dialogs, dir.path());
        context.core = core.get();
        context.files = files.get();
        context.paths = &appPath();
        context.now = [this] { return now; };
        action = std::make_unique<ProfilesAction>(std::move(context));
        return *action;
    }

    QString subUrl(const std::string& query = "") const {
        return QString::fromStdString(server.baseUrl() + "/sub" + query);
    }

    const Profile* find(std::int64_t id) const {
        for (const Profile& p : profiles) {
            if (p.id == id) {
                return &p;
            }
        }
        return nullptr;
    }

    net_standin::HttpServer server;
    std::atomic<int> downloads{0};
    std::string profileText = test::kSmallProfile;
    std::string disposition;
    std::chrono::milliseconds replyDelay{0};
    Request request;
    std::unique_ptr<ProfileFiles> files;
    std::shared_ptr<AnsweringDialogs> dialogs;

    std::vector<Profile> profiles;
    std::optional<std::int64_t> currentId;
    // Holds the last flag set for each key, not the sequence of changes.
    std::map<std::string, bool> updating;
    int writes = 0;
    int applied = 0;
    // The values passed to setRunning, in order; empty means that the action never touched the
    // proxy's running state.
    std::vector<bool> runningSet;
    QStringList loadingTags;
    std::vector<std::pair<QString, QString>> shown;
    QStringList notified;
    // The action's clock, fixed when the fixture is constructed. It does not advance during a
    // test, so ages computed from it stay exact.
    DateTime now = DateTime::now();
    std::unique_ptr<ProfilesAction> action;
};

TEST_F(ProfilesActionTest, TheFirstAddedProfileBecomesCurrentAndIsLabelledFromTheReply) {
    ProfilesAction& actions = make();
    disposition = "Work.yaml";
    await(actions.addProfileFormURL(subUrl()));
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].label, "Work.yaml");
    EXPECT_EQ(currentId, profiles[0].id);
    ASSERT_TRUE(profiles[0].subscriptionInfo.has_value());
    EXPECT_TRUE(profiles[0].lastUpdateDate.has_value());
    EXPECT_TRUE(QFileInfo::exists(appPath().getProfilePath(profiles[0].id)));
    EXPECT_EQ(loadingTags, QStringList{"profiles"});

    // Without a suggested file name the label falls back to the profile's id written as text. The
    // second add must also leave the current profile alone, since one is already chosen.
    disposition.clear();
    await(actions.addProfileFormURL(subUrl()));
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[1].label, std::to_string(profiles[1].id));
    EXPECT_EQ(currentId, profiles[0].id);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ProfilesActionTest, ContentTheCoreRejectsAddsNothingAndShowsItsMessage) {
    // Valid YAML of the wrong shape: a mapping where a list of proxies belongs. The download
    // itself succeeds, so the refusal comes from checking the content, and no file may remain in
    // the profiles folder.
    profileText = "proxies: {not: a list}\n";
    await(make().addProfileFormURL(subUrl()));
    EXPECT_TRUE(profiles.empty());
    EXPECT_EQ(currentId, std::nullopt);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, QStringLiteral("Add Profile"));
    EXPECT_FALSE(shown[0].second.isEmpty());
    EXPECT_TRUE(QDir(appPath().profilesPath()).entryList(QDir::Files).isEmpty());
}

TEST_F(ProfilesActionTest, OnlyHttpAndHttpsAddressesAreAddedAndLogsNameTheOriginOnly) {
    ProfilesAction& actions = make();
    test::LogCapture log;
    for (const QString& url : {QStringLiteral("ftp://127.0.0.1/sub"), QStringLiteral("file:///etc/passwd"),
                               QStringLiteral("not an address")}) {
        await(actions.addProfileFormURL(url));
    }
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_EQ(downloads.load(), 0);
    EXPECT_TRUE(profiles.empty());

    server.route("GET", "/gone", [](const net_standin::Request&) { return Reply::text(404, "gone"); });
    await(actions.addProfileFormURL(QString::fromStdString(server.baseUrl() + "/gone?token=SECRET123")));
    EXPECT_EQ(shown.size(), 4u);
    for (const auto& [level, line] : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("SECRET123"))) << line.toStdString();
    }
    // Requires the origin to appear in the log, so the check above cannot pass merely because
    // nothing was logged.
    EXPECT_GE(log.count(QString::fromStdString(server.baseUrl())), 1);
}

TEST_F(ProfilesActionTest, TheAutomaticPassUpdatesWhatIsDue) {
    // The 64-bit factor matters: 23 hours are 82,800,000,000 microseconds, far beyond a 32-bit
    // int. The 23 and 25 hour ages lie on either side of the default update interval.
    const DateTime hoursAgo23 = DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() -
                                                                     std::int64_t(23) * 3600 * 1000000);
    const DateTime hoursAgo25 = DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() -
                                                                     std::int64_t(25) * 3600 * 1000000);
    struct Case {
        std::optional<DateTime> last;
        std::string url;
        bool autoUpdate;
        bool updated;
    };
    // Only the cases at index 1 and 2 are due, which is why exactly two downloads are expected
    // below.
    const std::vector<Case> cases{{hoursAgo23, subUrl().toStdString(), true, false},
                                  {hoursAgo25, subUrl().toStdString(), true, true},
                                  {std::nullopt, subUrl().toStdString(), true, true},
                                  {std::nullopt, "", true, false},
                                  {std::nullopt, subUrl().toStdString(), false, false}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Profile p = Profile::normal("p" + std::to_string(i), cases[i].url);
        p.lastUpdateDate = cases[i].last;
        p.autoUpdate = cases[i].autoUpdate;
        profiles.push_back(p);
    }
    // A copy taken before the pass, because the pass replaces the entries of profiles in place.
    const std::vector<Profile> before = profiles;
    await(make().autoUpdateProfiles());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(profiles[i].lastUpdateDate != before[i].lastUpdateDate, cases[i].updated) << i;
    }
    EXPECT_EQ(downloads.load(), 2);
    EXPECT_EQ(applied, 0);  // none of them is current
}

TEST_F(ProfilesActionTest, AnEditMadeDuringASlowDownloadSurvivesIt) {
    Profile p = Profile::normal(std::string("Before"), subUrl().toStdString());
    profiles.push_back(p);
    currentId = p.id;
    replyDelay = 400ms;
    ProfilesAction& actions = make();
    // Starts the pass without waiting for it. Once the server has seen the request, the reply is
    // still held back by 400 ms, and the edits below fall into that gap. Writing back the copy
    // read at the start would lose them; the result has to be merged into the profile as stored by
    // then.
    auto pass = futureOf(actions.autoUpdateProfiles());
    ASSERT_TRUE(waitFor([&] {
        const auto seen = server.requests();
        return seen.size() == 1;
    }));
    profiles[0].label = "Edited";  // the user, meanwhile
    profiles[0].autoUpdateDuration = std::chrono::hours(2);
    ASSERT_TRUE(test::settle(pass));
    EXPECT_EQ(profiles[0].label, "Edited");
    EXPECT_EQ(profiles[0].autoUpdateDuration, std::chrono::hours(2));
    EXPECT_TRUE(profiles[0].lastUpdateDate.has_value());
    EXPECT_EQ(applied, 1);  // the current profile is applied again
}

TEST_F(ProfilesActionTest, UpdatingStoresTheCallersCopyFirstAndClearsTheFlag) {
    Profile p = Profile::normal(std::string("Mine"), subUrl().toStdString());
    profiles.push_back(p);
    ProfilesAction& actions = make();
    p.label = "Renamed";
    await(actions.updateProfile(p, true));
    EXPECT_EQ(profiles[0].label, "Renamed");
    EXPECT_TRUE(profiles[0].lastUpdateDate.has_value());
    EXPECT_EQ(updating[p.updatingKey()], false);
    EXPECT_EQ(applied, 0);

    server.route("GET", "/broken", [](const net_standin::Request&) { return Reply::text(500, "no"); });
    Profile broken = profiles[0];
    broken.url = server.baseUrl() + "/broken";
    // Here the failure reaches the caller of updateProfile, unlike the adds, whose failures end in
    // shown.
    EXPECT_NE(failureOf(actions.updateProfile(broken, true)), "");
    EXPECT_EQ(updating[p.updatingKey()], false);
    EXPECT_EQ(profiles[0].url, broken.url);  // the caller's copy stays stored
}

TEST_F(ProfilesActionTest, DeletingTheCurrentProfileMovesOnOrSwitchesTheProxyOff) {
    ProfilesAction& actions = make();
    await(actions.addProfileFormURL(subUrl()));
    await(actions.addProfileFormURL(subUrl()));
    ASSERT_EQ(profiles.size(), 2u);
    // The ids are copied out because deleting erases from the vector and shifts the remaining
    // profiles.
    const std::int64_t first = profiles[0].id, second = profiles[1].id;
    ASSERT_EQ(currentId, first);

    await(actions.deleteProfile(first));
    EXPECT_EQ(currentId, second);
    EXPECT_FALSE(QFileInfo::exists(appPath().getProfilePath(first)));
    // The deletion also tells the core, once for this profile. The proxy is left as it is, because
    // another profile could take over as current.
    EXPECT_EQ(handler->count(CoreMethod::clearEffect), 1);
    EXPECT_TRUE(runningSet.empty());

    await(actions.deleteProfile(second));
    EXPECT_EQ(currentId, std::nullopt);
    EXPECT_EQ(runningSet, std::vector<bool>{false});
}

TEST_F(ProfilesActionTest, PickingTheStoredProxyWritesNothing) {
    Profile p = Profile::normal(std::string("Mine"));
    p.selectedMap.set("Proxy", "a");
    profiles.push_back(p);
    currentId = p.id;
    ProfilesAction& actions = make();
    actions.updateCurrentSelectedMap("Proxy", "a");
    EXPECT_EQ(writes, 0);
    // A pick that differs from the stored one is written once, and the group keeps its entry in
    // the map.
    actions.updateCurrentSelectedMap("Proxy", "");
    EXPECT_EQ(writes, 1);
    ASSERT_NE(profiles[0].selectedMap.find("Proxy"), nullptr);
    EXPECT_EQ(*profiles[0].selectedMap.find("Proxy"), "");
}

TEST_F(ProfilesActionTest, AddsFromAQrCodeAndFromAFile) {
    dialogs->answers = {writeQrPng(dir.filePath(QStringLiteral("code.png")), subUrl().toUtf8())};
    ProfilesAction& actions = make();
    await(actions.addProfileFormQrCode());
    // Polls for the new profile rather than relying on the await above to cover the whole add.
    ASSERT_TRUE(waitFor([&] { return profiles.size() == 1; }));
    EXPECT_EQ(profiles[0].url, subUrl().toStdString());

    // A code without an address: a short notification, nothing added.
    dialogs->answers = {writeQrPng(dir.filePath(QStringLiteral("text.png")), "just words")};
    await(actions.addProfileFormQrCode());
    EXPECT_EQ(notified.size(), 1);
    EXPECT_EQ(profiles.size(), 1u);

    const QString local = dir.filePath(QStringLiteral("Local.yaml"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::kSmallProfile);
    // Closing flushes the buffered text, so the action reads a complete file.
    file.close();
    dialogs->answers = {local};
    await(actions.addProfileFormFile());
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[1].label, "Local.yaml");
    EXPECT_EQ(profiles[1].url, "");
}

}  // namespace
}  // namespace brisel
