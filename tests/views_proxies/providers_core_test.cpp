/*
 * Checks the provider page's view model for three jobs: listing proxy providers, uploading a
 * replacement file, and updating them in one go. The fixture writes a local provider file, loads a
 * profile whose providers are an answering URL, that file and a closed port, then syncs them into
 * the container before building the model on it. Tests await the model's tasks and read the
 * outcome from the container, the files on disk, the notices, the dialog signal and the handler's
 * call counts. The rule for upload paths is tested apart from the fixture, on a temporary
 * directory tree.
 */
#include "app/l10n/app_localizations.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"
#include "app/views/proxies/providers_view_model.h"
#include "tests/actions/core_fixture.h"
#include "tests/support/model_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>

namespace brisel {
namespace {

using test::waitFor;

// Serves one proxy provider document over HTTP.
struct ProviderServer {
    ProviderServer()
        : server([](int fd) {
              std::string request;
              // Reads byte by byte up to the blank line that ends the request headers. An empty
              // read leaves without a reply.
              while (request.find("\r\n\r\n") == std::string::npos) {
                  const std::string more = test::readBytes(fd, 1);
                  if (more.empty()) return;
                  request += more;
              }
              const std::string body = "proxies:\n  - {name: n1, type: socks5, server: 127.0.0.1, port: 1}\n";
              // The length is computed from the body, so the body can be edited without touching
              // the header. Its single entry is what makes the count of "net" 1.
              test::sendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                    "\r\n\r\n" + body);
          }) {}
    test::LoopbackServer server;
};

// An unreadable file and an empty one both give an empty array, so a caller comparing contents
// should first assert that they are not empty.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ProvidersCoreTest : public test::CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // A fatal assertion in the base set-up returns from that function alone, so this one has
        // to stop by itself.
        if (HasFatalFailure()) return;
        container = test::await(services->globalState().init(10));
        ASSERT_NE(container, nullptr);
        container->actionHooks().core = core.get();
        const std::string url = "http://127.0.0.1:" + std::to_string(served.server.port()) + "/p.yaml";
        const std::string closed = "http://127.0.0.1:" + std::to_string(test::unusedPort()) + "/gone.yaml";
        // Has to exist before the profile naming ./local.yaml is loaded. It lies directly in the
        // home directory, outside the provider area, and the refused upload relies on that.
        QFile local(appPath().homeDirPath() + "/local.yaml");
        ASSERT_TRUE(local.open(QIODevice::WriteOnly));
        local.write(kLocal);
        // Closing flushes the buffered text, so the core finds the whole file on disk.
        local.close();
        const std::string yaml =
            "proxies:\n  - {name: a, type: socks5, server: 127.0.0.1, port: 1}\n"
            "proxy-providers:\n"
            "  net: {type: http, url: \"" +
            url +
            "\"}\n"
            "  local: {type: file, path: ./local.yaml}\n"
            "  gone: {type: http, url: \"" +
            closed +
            "\"}\n"
            "proxy-groups:\n  - {name: P, type: select, proxies: [a], use: [net, local, gone]}\n"
            "rules:\n  - MATCH,P\n";
        load(5, QByteArray::fromStdString(yaml));
        // The tests read providers from the container, so the list is filled before the model is
        // built. "gone" counts among the three although nothing answers at its URL.
        test::await(container->transient().providers.syncProviders());
        ASSERT_EQ(container->transient().providers.value().size(), 3u);
        ProvidersViewModel::Ports ports;
        // Reads the fixture's field when the picker runs, not when the port is set, so a test can
        // change the picked bytes between uploads. An empty optional stands for a cancelled
        // picker.
        ports.pickFile = [this]() -> QCoro::Task<std::optional<QByteArray>> {
            std::optional<QByteArray> copy = picked;
            co_return copy;
        };
        ports.core = core.get();
        model = std::make_unique<ProvidersViewModel>(*container, ports);
        // Drops what set-up reported, so the first notices() of a test holds just that test's
        // messages.
        services->globalState().takeNotifiers();
    }
    void TearDown() override {
        // The model was built on the container and a bare core pointer, so it goes before the base
        // class tears down.
        model.reset();
        CoreFixture::TearDown();
    }

    // Returns a copy that does not follow later updates, so tests look the provider up again after
    // each action. An unknown name gives a default-constructed provider.
    ExternalProvider provider(const std::string& name) {
        for (const auto& p : container->transient().providers.value()) {
            if (p.name == name) return p;
        }
        return {};
    }
    // Taking empties the list, so each call returns the notices since the previous one.
    QStringList notices() { return services->globalState().takeNotifiers(); }
    int groupReads() { return handler->count(CoreMethod::getProxies); }

    static constexpr const char* kLocal =
        "proxies:\n  - {name: l1, type: socks5, server: 127.0.0.1, port: 1}\n";
    ProviderServer served;
    StateContainer* container = nullptr;
    std::unique_ptr<ProvidersViewModel> model;
    std::optional<QByteArray> picked;
};

// Where an upload may be written: inside the provider area after every
// link is followed; a link to a missing file is refused wherever it points.
TEST(ProviderUploadTarget, OnlyResolvedFilesInsideTheArea) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString area = dir.filePath("home/providers");
    const QString outside = dir.filePath("outside");
    // The area sits inside home, so the relative "providers/a.yaml" resolves to a.yaml in the
    // area, while "../outside/x.yaml" climbs out.
    ASSERT_TRUE(QDir().mkpath(area + "/sub") && QDir().mkpath(outside));
    QFile existing(outside + "/real.yaml");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // The target exists, so this link is refused for where it leads and not for being broken.
    ASSERT_TRUE(QFile::link(outside + "/real.yaml", area + "/to-outside.yaml"));
    ASSERT_TRUE(QFile::link(outside + "/missing.yaml", area + "/dangling-out.yaml"));
    ASSERT_TRUE(QFile::link(area + "/sub/missing.yaml", area + "/dangling-in.yaml"));
    // A path through this link starts with the area's own path as text, yet its resolved folder is
    // outside.
    ASSERT_TRUE(QFile::link(outside, area + "/folder-link"));
    const QString home = dir.filePath("home");
    const struct {
        QString path;
        std::optional<QString> target;
    } cases[] = {
        {"providers/a.yaml", area + "/a.yaml"},
        {area + "/sub/../b.yaml", area + "/b.yaml"},
        {area + "/sub/new.yaml", area + "/sub/new.yaml"},
        {"", std::nullopt},
        {"providers", std::nullopt},
        {"../outside/x.yaml", std::nullopt},
        {area + "/to-outside.yaml", std::nullopt},
        {area + "/dangling-out.yaml", std::nullopt},
        {area + "/dangling-in.yaml", std::nullopt},
        {area + "/folder-link/x.yaml", std::nullopt},
    };
    // An empty optional means refused. The accepted files do not exist yet: a plain new name is
    // fine if its folder resolves inside the area, and "sub/../b.yaml" comes back normalised. The
    // area itself is no target.
    for (const auto& c : cases) {
        EXPECT_EQ(ProvidersViewModel::uploadTarget(c.path, home, area), c.target) << c.path.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(outside + "/missing.yaml"));
}

TEST_F(ProvidersCoreTest, ListsProxyProvidersWithCounts) {
    test::ModelCheck check(model->proxyProviders());
    EXPECT_EQ(model->proxyProviders()->count(), 3);
    EXPECT_EQ(model->ruleProviders()->count(), 0);
    EXPECT_EQ(provider("net").count, 1);
    EXPECT_EQ(provider("local").count, 1);
    EXPECT_EQ(provider("gone").count, 0);
    const QModelIndex net = model->proxyProviders()->index(0);
    EXPECT_TRUE(model->proxyProviders()->data(net, ProviderListModel::IsHttpRole).toBool());
    // Row 0 must be "net": "local" is not an HTTP provider, and "gone" has no entries.
    EXPECT_TRUE(
        model->proxyProviders()->data(net, ProviderListModel::InfoRole).toString().contains("1 entries"));
}

TEST_F(ProvidersCoreTest, UploadsGoToTheCoreFirstAndOnlyIntoTheProviderArea) {
    const ExternalProvider net = provider("net");
    ASSERT_TRUE(net.path);
    const QString file = QString::fromStdString(*net.path);
    const QByteArray before = readAll(file);
    // Guards the comparisons below, since readAll() also returns nothing for a file it cannot
    // open.
    ASSERT_FALSE(before.isEmpty());
    const int reads = groupReads();

    // Content the core refuses, and bytes that are not UTF-8: the file stays.
    for (const QByteArray& bad :
         {QByteArray("proxies: 7\n"), QByteArray("proxies:\n  - {name: \"\xff\xfe\", type: x}\n")}) {
        picked = bad;
        test::await(model->uploadProvider("net"));
        EXPECT_EQ(readAll(file), before);
        const QStringList shown = notices();
        // One notice per refused upload; the first pass has already taken its own.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_FALSE(shown.front().isEmpty());
    }
    // A valid upload replaces the file and the entry.
    picked = QByteArray("proxies:\n  - {name: u1, type: direct}\n  - {name: u2, type: direct}\n");
    test::await(model->uploadProvider("net"));
    EXPECT_EQ(readAll(file), *picked);
    // The count rises from 1 to 2, so the container was refreshed as well as the file.
    EXPECT_EQ(provider("net").count, 2);
    EXPECT_TRUE(notices().isEmpty());

    // A provider file outside the provider area is refused; nothing written.
    picked = QByteArray("proxies:\n  - {name: x, type: direct}\n");
    // The content is valid, so the refusal can come only from the path.
    test::await(model->uploadProvider("local"));
    EXPECT_EQ(readAll(appPath().homeDirPath() + "/local.yaml"), QByteArray(kLocal));
    EXPECT_EQ(notices(), QStringList{AppLocalizations::lookup(QStringLiteral("providerPathOutsideTip"))});

    // A cancelled picker changes nothing and still refreshes the groups.
    picked.reset();
    test::await(model->uploadProvider("net"));
    EXPECT_TRUE(notices().isEmpty());
    ASSERT_TRUE(waitFor([&] { return groupReads() > reads; }));
}

TEST_F(ProvidersCoreTest, UpdateAllShowsOneDialogWithTheFailingProviders) {
    // Set up before the update, as a spy records only signals emitted after it is made.
    QSignalSpy asked(&services->globalState().dialogs(), &DialogBroker::requested);
    const int reads = groupReads();
    test::await(model->updateAllProviders());
    // One call for each provider, the file-based one included; a failure does not cut the run
    // short.
    EXPECT_EQ(handler->count(CoreMethod::updateExternalProvider), 3);
    ASSERT_TRUE(waitFor([&] { return asked.count() == 1; }));
    const auto request = asked[0][0].value<DialogRequest>();
    EXPECT_EQ(request.kind, DialogKind::list);
    // "net" and "local" can be read again, so the closed port leaves a single row.
    ASSERT_EQ(request.rows.size(), 1u);
    EXPECT_EQ(request.rows[0].title, QStringLiteral("gone"));
    EXPECT_FALSE(request.rows[0].subtitle.isEmpty());
    services->globalState().dialogs().dismiss(request.id);
    EXPECT_EQ(provider("net").count, 1);
    ASSERT_TRUE(waitFor([&] { return groupReads() > reads; }));
}

}  // namespace
}  // namespace brisel
