// The add-profile sheet and the profiles view's update-all end to end: the
// global state's own actions against a loopback subscription server (real
// HTTP on 127.0.0.1, with subscription-userinfo and content-disposition
// headers), the stand-in core checking every download, and the profiles
// stored in the real SQLite file. The preview over the same state: the
// stand-in core reads the profile and the real generator writes the text.

#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/l10n/app_localizations.h"
#include "app/store/global_state.h"
#include "app/views/profiles/profile_editors.h"
#include "app/views/profiles/profiles_view.h"
#include "net_standin/http_server.h"
#include "tests/actions/core_fixture.h"
#include "tests/confgen/yaml_to_json.h"
#include "tests/support/build_paths.h"
#include "tests/support/qr_png.h"
#include "tests/support/scripted_dialog_host.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace brisel {
namespace {

using net_standin::Reply;
using test::await;
using test::waitFor;
using test::writeQrPng;

// The file dialog answers the test scripts.
class ScriptedFileDialogs : public FileDialogs {
  public:
    std::deque<std::optional<QString>> answers;
    QCoro::Task<std::optional<QString>> openFile(QString, QStringList) override { co_return next(); }
    QCoro::Task<std::optional<QString>> saveFile(QString, QString) override { co_return next(); }

  private:
    std::optional<QString> next() {
        if (answers.empty()) return std::nullopt;
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class SubscriptionServerTest : public test::CoreFixture {
  protected:
    void SetUp() override {
        test::CoreFixture::SetUp();
        // A good subscription, one that answers 500 and one whose text the
        // core refuses; every reply names its file.
        server.route("GET", "/sub/*", [this](const net_standin::Request& request) {
            {
                const std::lock_guard lock(mutex);
                ++hits[request.path];
            }
            if (request.path == "/sub/broken") return Reply::text(500, "down for maintenance");
            Reply reply = Reply::text(
                200, request.path == "/sub/invalid" ? "proxies: [not a proxy\n" : test::kSmallProfile);
            reply.withHeader("Content-Disposition", "attachment; filename=\"Work.yaml\"");
            reply.withHeader("subscription-userinfo",
                             "upload=1024; download=2048; total=1073741824; expire=0");
            // Long enough that a second press lands while the first pass runs.
            reply.delay = std::chrono::milliseconds(150);
            return reply;
        });
        GlobalState& state = services->globalState();
        host = std::make_unique<test::ScriptedDialogHost>(state.dialogs());
        container = await(state.init(10));
        ASSERT_NE(container, nullptr);
        // The actions are made on first use: they take these.
        ActionHooks& hooks = container->actionHooks();
        hooks.core = core.get();
        hooks.picker = std::make_shared<Picker>(dialogs, dir.path());
        hooks.setRunning = [](bool, bool) -> QCoro::Task<void> { co_return; };
        hooks.applyProfileDebounce = [] {};
    }

    void TearDown() override {
        host.reset();
        test::CoreFixture::TearDown();
    }

    QString url(const char* path) const { return QString::fromStdString(server.baseUrl() + path); }
    int hitsOf(const std::string& path) {
        const std::lock_guard lock(mutex);
        return hits[path];
    }
    std::vector<Profile> profiles() const { return container->profiles().value(); }
    // The rows as a restart reads them.
    std::vector<Profile> storedRows() {
        return await([]() -> QCoro::Task<std::vector<Profile>> {
            auto reading = db::Database::instance().profilesDao().query().get();
            co_return co_await reading;
        }());
    }

    // What the server saw, by path (its handlers run on its own threads).
    std::mutex mutex;
    std::map<std::string, int> hits;
    net_standin::HttpServer server;
    std::unique_ptr<test::ScriptedDialogHost> host;
    std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
    StateContainer* container = nullptr;
};

TEST_F(SubscriptionServerTest, AddingByAddressFileAndQrCode) {
    // The address dialog's check: empty, not an address (ftp included: it
    // cannot be fetched), a good one.
    UrlFieldValidator check;
    const QString empty = AppLocalizations::format("emptyTip", l10n::MessageArgument(QString())).trimmed();
    const QString notUrl = AppLocalizations::format("urlTip", l10n::MessageArgument(QString())).trimmed();
    EXPECT_EQ(check.check(QString()), empty);
    EXPECT_EQ(check.check(QStringLiteral("127.0.0.1/sub/good")), notUrl);
    EXPECT_EQ(check.check(QStringLiteral("ftp://127.0.0.1/sub/good")), notUrl);
    EXPECT_EQ(check.check(url("/sub/good")), QString());

    // Over the length limit: no request at all.
    AddProfileView add;
    const QString tooLong = url("/sub/good?") + QString(AddProfileView::kUrlLimit, QLatin1Char('x'));
    add.addFromUrl(tooLong);
    add.addFromUrl(QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(server.requestCount(), 0u);

    // A good address: downloaded, checked by the core, named after the
    // reply's file name, with its usage, stored and current.
    add.addFromUrl(url("/sub/good"));
    ASSERT_TRUE(waitFor([&] { return profiles().size() == 1; }));
    const Profile added = profiles().front();
    EXPECT_EQ(hitsOf("/sub/good"), 1);
    EXPECT_EQ(added.label, "Work.yaml");
    EXPECT_EQ(added.url, url("/sub/good").toStdString());
    ASSERT_TRUE(added.subscriptionInfo.has_value());
    EXPECT_EQ(added.subscriptionInfo->download, 2048);
    EXPECT_EQ(added.subscriptionInfo->total, 1073741824);
    EXPECT_TRUE(added.lastUpdateDate.has_value());
    EXPECT_EQ(container->settings().currentProfileId.value(), added.id);
    QFile file(appPath().getProfilePath(added.id));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(test::kSmallProfile));
    ASSERT_TRUE(waitFor([&] { return storedRows().size() == 1; }));

    // A file: added under its name, without an address.
    const QString local = dir.filePath(QStringLiteral("Local.yaml"));
    {
        QFile out(local);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(test::kSmallProfile);
    }
    dialogs->answers = {local};
    add.addFromFile();
    ASSERT_TRUE(waitFor([&] { return profiles().size() == 2; }));
    // The grid's order is not the point here: look the new ones up.
    const auto withLabel = [&](const char* label) {
        for (const Profile& p : profiles()) {
            if (p.label == label) return std::optional<Profile>(p);
        }
        return std::optional<Profile>();
    };
    ASSERT_TRUE(withLabel("Local.yaml").has_value());
    EXPECT_EQ(withLabel("Local.yaml")->url, "");

    // A QR code of a loopback address: added and downloaded.
    dialogs->answers = {writeQrPng(dir.filePath(QStringLiteral("code.png")), url("/sub/qr").toUtf8())};
    add.addFromQrCode();
    ASSERT_TRUE(waitFor([&] { return profiles().size() == 3; }));
    EXPECT_EQ(hitsOf("/sub/qr"), 1);
    const std::vector<Profile> three = profiles();
    EXPECT_EQ(std::count_if(three.begin(), three.end(),
                            [&](const Profile& p) { return p.url == url("/sub/qr").toStdString(); }),
              1);

    // A QR code holding a file address: no request, nothing added, the QR
    // message shown.
    const std::size_t requests = server.requestCount();
    GlobalState::instance().takeNotifiers();
    dialogs->answers = {writeQrPng(dir.filePath(QStringLiteral("file.png")), "file:///etc/passwd")};
    add.addFromQrCode();
    ASSERT_TRUE(waitFor([&] { return !GlobalState::instance().notifiers().isEmpty(); }));
    EXPECT_EQ(GlobalState::instance().notifiers(),
              QStringList{AppLocalizations::lookup(QStringLiteral("pleaseUploadValidQrcode"))});
    EXPECT_EQ(server.requestCount(), requests);
    EXPECT_EQ(profiles().size(), 3u);
    ASSERT_TRUE(waitFor([&] { return storedRows().size() == 3; }));
}

TEST_F(SubscriptionServerTest, UpdateAllRunsOnceAndReportsOnlyTheFailures) {
    ProfilesAction& actions = container->profilesAction();
    Profile good = Profile::normal("Good", url("/sub/good").toStdString());
    Profile broken = Profile::normal("Broken", url("/sub/broken").toStdString());
    Profile invalid = Profile::normal("Invalid", url("/sub/invalid").toStdString());
    Profile local = Profile::normal("Local");
    for (const Profile& p : {good, broken, invalid, local}) actions.putProfile(p);
    ASSERT_EQ(profiles().size(), 4u);

    ProfilesView view;
    host->push(true);
    view.updateAll();
    view.updateAll();
    EXPECT_TRUE(view.updatingAll());
    ASSERT_TRUE(waitFor([&] { return !view.updatingAll(); }, std::chrono::seconds(20)));
    EXPECT_EQ(hitsOf("/sub/good"), 1) << "one pass for two presses";
    EXPECT_EQ(hitsOf("/sub/broken"), 1);
    EXPECT_EQ(hitsOf("/sub/invalid"), 1);

    // One dialog with the two failures, labelled.
    ASSERT_EQ(host->seen().size(), 1u);
    QStringList failed;
    for (const auto& row : host->seen()[0].rows) failed << row.title;
    failed.sort();
    EXPECT_EQ(failed, (QStringList{"Broken", "Invalid"}));

    // The good one took the download; the others kept what they had.
    const Profile updated = *getProfile(profiles(), good.id);
    ASSERT_TRUE(updated.subscriptionInfo.has_value());
    EXPECT_EQ(updated.subscriptionInfo->upload, 1024);
    EXPECT_TRUE(updated.lastUpdateDate.has_value());
    EXPECT_EQ(updated.label, "Good") << "a label given by the user stays";
    EXPECT_FALSE(getProfile(profiles(), broken.id)->lastUpdateDate.has_value());
    EXPECT_FALSE(getProfile(profiles(), invalid.id)->lastUpdateDate.has_value());
    QFile file(appPath().getProfilePath(good.id));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(test::kSmallProfile));
    // Every card's loading flag is down again.
    for (const Profile& p : profiles()) {
        EXPECT_FALSE(container->transient().isUpdating.watch(p.updatingKey())->value()) << p.label;
    }
    // Stored: a restart reads the update.
    ASSERT_TRUE(waitFor([&] {
        for (const Profile& p : storedRows()) {
            if (p.id == good.id) return p.subscriptionInfo.has_value();
        }
        return false;
    }));
}

TEST_F(SubscriptionServerTest, TheEditFormDownloadsOnlyAChangedAddressAfterTheDelay) {
    const Profile opened = Profile::normal("Sub", url("/sub/good").toStdString());
    container->profilesAction().putProfile(opened);
    EditProfileForm::Hooks hooks;
    hooks.onClosed = [] {};

    // Only the name: stored at once.
    {
        EditProfileForm form;
        form.setHooks(hooks);
        form.open(opened);
        form.setProperty("label", QStringLiteral("Renamed"));
        EXPECT_TRUE(await(form.confirm()));
        EXPECT_EQ(getProfile(profiles(), opened.id)->label, "Renamed");
    }

    // A new address: stored and downloaded after the delay.
    EditProfileForm form;
    form.setHooks(hooks);
    form.open(*getProfile(profiles(), opened.id));
    form.setProperty("url", url("/sub/changed"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(await(form.confirm()));
    EXPECT_EQ(hitsOf("/sub/changed"), 0) << "not before the delay";
    ASSERT_TRUE(waitFor([&] { return getProfile(profiles(), opened.id)->lastUpdateDate.has_value(); }));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(hitsOf("/sub/changed"), 1);
    EXPECT_EQ(hitsOf("/sub/good"), 0) << "the new name alone downloaded nothing";
    const Profile updated = *getProfile(profiles(), opened.id);
    EXPECT_EQ(updated.url, url("/sub/changed").toStdString());
    EXPECT_EQ(updated.label, "Renamed");
    EXPECT_TRUE(updated.subscriptionInfo.has_value());
}

TEST_F(SubscriptionServerTest, ThePreviewOfTheAwkwardProfileShowsTheGeneratedYamlReadOnly) {
    QFile source(brisel::test::sourcePath("/tests/fixtures/profiles/awkward.yaml"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray awkward = source.readAll();
    const Profile profile = Profile::normal("Awkward");
    {
        const QString path = appPath().getProfilePath(profile.id);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(awkward);
    }
    container->profilesAction().putProfile(profile);
    // A port of the settings that the file does not have.
    container->settings().patchTandrelConfig.update([](PatchTandrelConfig options) {
        options.mixedPort = 17999;
        return options;
    });

    // The page's parts as the preview page joins them.
    ProfilePreview preview;
    preview.setProfileId(QString::number(profile.id));
    EditorSession* session = preview.session();
    ASSERT_NE(session, nullptr);
    QTextDocument document;
    CodeDocument code;
    code.attach(&document);
    EditorPageState page;
    page.setDocument(&code);
    page.setSession(session);
    EXPECT_TRUE(page.readOnly());
    EXPECT_TRUE(session->loading()) << "the cover shows until the text is made";
    EXPECT_EQ(page.title(), "Awkward");

    preview.load();
    ASSERT_TRUE(waitFor([&] { return !session->loading(); }, std::chrono::seconds(20)));
    const QString text = code.text();
    EXPECT_EQ(text, *session->content());
    ASSERT_FALSE(text.isEmpty()) << "the generation failed: "
                                 << GlobalState::instance().notifiers().join("; ").toStdString();

    // The generated configuration: the awkward names and rules as written,
    // the settings' own options written into it.
    const auto generated = test::parseYaml(text.toStdString());
    const auto raw = test::parseYaml(awkward.toStdString());
    EXPECT_EQ(generated["proxies"], raw["proxies"]);
    ASSERT_TRUE(generated.contains("proxy-groups"));
    EXPECT_EQ(generated["proxy-groups"].size(), raw["proxy-groups"].size());
    EXPECT_EQ(generated["mixed-port"], 17999);
    EXPECT_NE(text.toUtf8(), awkward) << "the file itself is not what the core would run";

    // Read-only, nothing to undo, nothing to save.
    EXPECT_FALSE(code.canUndo());
    EXPECT_FALSE(page.saveEnabled());
    QStringList keys;
    for (const QVariant& entry : page.menuEntries()) keys << entry.toMap()["key"].toString();
    EXPECT_EQ(keys, (QStringList{"search", "undo", "redo"}));
}

}  // namespace
}  // namespace brisel
