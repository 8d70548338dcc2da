// The add-profile sheet and the profiles view's update-all end to end: the
// global state's own actions against a loopback subscription server (real
// HTTP on 127.0.0.1, with subscription-userinfo and content-disposition
// headers), the stand-in core checking every download, and the profiles
// stored in the real SQLite file.

#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/l10n/app_localizations.h"
#include "app/store/global_state.h"
#include "app/views/profiles/profile_editors.h"
#include "app/views/profiles/profiles_view.h"
#include "net_standin/http_server.h"
#include "tests/actions/core_fixture.h"
#include "tests/support/scripted_dialog_host.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <qrencode.h>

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

// A PNG holding `text` as a QR code, made with libqrencode.
QString writeQrPng(const QString& path, const QByteArray& text) {
    QRcode* code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    EXPECT_NE(code, nullptr);
    if (!code) return path;
    const int scale = 6, quiet = 4;
    const int side = (code->width + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
        }
    }
    painter.end();
    QRcode_free(code);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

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

}  // namespace
}  // namespace brisel
