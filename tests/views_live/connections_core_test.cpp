/*
 * These tests run the connections view model against a core that carries real traffic: curl
 * processes download through the core's mixed port from a slow loopback server, so a transfer
 * stays open as one row until something ends it. The fixture writes profile 1, sets the core up on
 * a free port and starts the listener, all before a download may be launched. Each test feeds the
 * view model a core status cell it owns, switches polling on through activePolling(), then waits
 * for rows to come and go. Closing is checked from both ends, by the row leaving the model and by
 * curl's exit.
 */
#include "app/views/connection/connections_view_model.h"
#include "tests/actions/core_fixture.h"
#include "tests/support/free_port.h"
#include "tests/views_live/live_test_support.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>

namespace brisel {
namespace {

using namespace std::chrono_literals;

// Serves one endless, slow HTTP answer per connection until told to stop.
class TrickleServer {
  public:
    // The handler reads one byte, so that the client's request has begun to arrive, and then
    // promises 100000000 bytes at 1024 bytes every 20 ms. That is about 50 KB a second and would
    // take over half an hour, so no transfer completes within a test. The loop ends when a send
    // fails, as after the connection is closed, or when stop_ is set.
    TrickleServer()
        : server_([this](int fd) {
              test::readBytes(fd, 1);
              test::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
              while (!stop_) {
                  if (!test::sendAll(fd, std::string(1024, 'x'))) return;
                  std::this_thread::sleep_for(20ms);
              }
          }) {}
    // The body runs before the members are destroyed, so handlers still looping see the flag while
    // server_ goes away.
    ~TrickleServer() { stop_ = true; }
    std::uint16_t port() const { return server_.port(); }

  private:
    // Declared before server_ because the handler reads it: it is then constructed before the
    // server can call the handler and destroyed after the server is gone.
    std::atomic<bool> stop_{false};
    test::LoopbackServer server_;
};

class ConnectionsCoreTest : public test::CoreFixture {
  protected:
    // The order matters: the profile file has to be on disk before the setup reads profile 1, and
    // the listener starts only once the setup with the chosen mixed port has been awaited.
    void SetUp() override {
        CoreFixture::SetUp();
        mixedPort = test::freePort();
        QFile file(appPath().getProfilePath(1));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(test::kSmallProfile);
        file.close();
        ProfileSetupInput input;
        input.profileId = 1;
        input.options.mixedPort = mixedPort;
        test::await(test::setupProfile(coreController(), appPath(), std::move(input)));
        ASSERT_TRUE(test::await(coreController().startListener()));
    }
    // The curl processes are killed and waited for before the base fixture tears down, so none is
    // left running when its QProcess is destroyed. A download that already ended passes through
    // here too.
    void TearDown() override {
        for (auto& download : downloads) {
            download->kill();
            download->waitForFinished();
        }
        downloads.clear();
        CoreFixture::TearDown();
    }

    // Sends curl through the core's mixed port and throws the body away. The call does not wait
    // for the process to start, so callers wait for the row instead. The returned pointer is owned
    // by downloads and stays valid when the vector grows, since only the unique_ptr moves; it dies
    // in TearDown.
    QProcess* startDownload(std::uint16_t serverPort) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("curl"),
                       {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                        QStringLiteral("-x"), QStringLiteral("http://127.0.0.1:%1").arg(mixedPort),
                        QStringLiteral("http://127.0.0.1:%1/file").arg(serverPort)});
        downloads.push_back(std::move(process));
        return downloads.back().get();
    }

    std::int64_t mixedPort = 0;
    std::vector<std::unique_ptr<QProcess>> downloads;
};

TEST_F(ConnectionsCoreTest, AConnectionAppearsWithinOnePollAndClosingItEndsTheTransfer) {
    // The view keeps a pointer to this cell, so the cell is declared first and outlives it.
    Cell<CoreStatus> status(QStringLiteral("coreStatus"), CoreStatus::connected);
    ConnectionsViewModel view({core.get(), &status, 100ms});
    test::ModelWatch watch(view.model());
    // Polling needs both an active application and a first frame; without these two calls no row
    // would ever appear.
    view.activePolling().setApplicationState(Qt::ApplicationActive);
    view.activePolling().firstFrameShown();
    TrickleServer server;
    QProcess* download = startDownload(server.port());
    ASSERT_TRUE(test::waitFor([&] { return view.model()->rowCount() == 1; }, 10s));
    const QString desc = view.model()->data(view.model()->index(0), ConnectionsModel::DescRole).toString();
    // The port is the trickle server's, not the mixed port curl was pointed at: the row describes
    // the destination behind the proxy.
    EXPECT_TRUE(desc.endsWith(QStringLiteral(":%1").arg(server.port()))) << desc.toStdString();
    EXPECT_TRUE(desc.startsWith(QStringLiteral("tcp://"))) << desc.toStdString();
    EXPECT_EQ(view.model()->data(view.model()->index(0), ConnectionsModel::ChainsRole).toStringList(),
              QStringList{QStringLiteral("DIRECT")});
    // The bytes move from poll to poll.
    ASSERT_TRUE(test::waitFor(
        [&] {
            // More than two of the server's 1024-byte chunks, so the figure must grow past the
            // first sends.
            return view.model()->data(view.model()->index(0), ConnectionsModel::DownloadRole).toDouble() >
                   2048;
        },
        10s));
    const QVariantList details = view.details(0);
    ASSERT_FALSE(details.isEmpty());
    EXPECT_EQ(details.front().toMap().value(QStringLiteral("label")).toString(),
              QStringLiteral("Creation time"));

    view.closeConnection(view.model()->data(view.model()->index(0), ConnectionsModel::IdRole).toString());
    ASSERT_TRUE(download->waitForFinished(10000));
    // curl received fewer bytes than Content-Length announced, which it reports as an error.
    EXPECT_NE(download->exitCode(), 0);  // cut short
    ASSERT_TRUE(test::waitFor([&] { return view.model()->rowCount() == 0; }, 10s));
    EXPECT_EQ(watch.resets(), 0);
}

TEST_F(ConnectionsCoreTest, CloseAllSearchAndAStoppedCoreEmptyTheList) {
    Cell<CoreStatus> status(QStringLiteral("coreStatus"), CoreStatus::connected);
    ConnectionsViewModel view({core.get(), &status, 100ms});
    test::ModelWatch watch(view.model());
    view.activePolling().setApplicationState(Qt::ApplicationActive);
    view.activePolling().firstFrameShown();
    TrickleServer first;
    TrickleServer second;
    startDownload(first.port());
    startDownload(second.port());
    ASSERT_TRUE(test::waitFor([&] { return view.model()->rowCount() == 2; }, 10s));

    view.setQuery(QStringLiteral(":%1").arg(first.port()));  // not a field the search reads
    EXPECT_EQ(view.model()->rowCount(), 0);
    view.setQuery(QStringLiteral("TCP"));
    EXPECT_EQ(view.model()->rowCount(), 2);
    view.addKeyword(QStringLiteral("DIRECT"));
    // Adding a keyword twice keeps it once.
    view.addKeyword(QStringLiteral("DIRECT"));
    EXPECT_EQ(view.keywords(), QStringList{QStringLiteral("DIRECT")});
    EXPECT_EQ(view.model()->rowCount(), 2);
    // Keywords narrow together: both rows have DIRECT but neither has Proxy, so requiring both
    // leaves nothing.
    view.addKeyword(QStringLiteral("Proxy"));
    EXPECT_EQ(view.model()->rowCount(), 0);
    view.setKeywords({});
    view.setQuery({});

    // A stopped core empties the list at once, and polls keep it empty.
    status.set(CoreStatus::disconnected);
    EXPECT_EQ(view.model()->rowCount(), 0);
    const int polls = view.polls();
    // Waits for at least two further polls, so that one already under way when the status changed
    // cannot be the only one checked.
    ASSERT_TRUE(test::waitFor([&] { return view.polls() > polls + 1; }, 10s));
    EXPECT_EQ(view.model()->rowCount(), 0);
    status.set(CoreStatus::connected);
    // Only the status cell was changed; the core and both downloads kept running, so the same two
    // transfers come back.
    ASSERT_TRUE(test::waitFor([&] { return view.model()->rowCount() == 2; }, 10s));

    view.closeAll();
    for (auto& download : downloads) ASSERT_TRUE(download->waitForFinished(10000));
    ASSERT_TRUE(test::waitFor([&] { return view.model()->rowCount() == 0; }, 10s));
    EXPECT_EQ(watch.resets(), 0);
}

TEST_F(ConnectionsCoreTest, PollingFollowsShownAndActiveAndPollsAtOnceOnReturn) {
    Cell<CoreStatus> status(QStringLiteral("coreStatus"), CoreStatus::connected);
    ConnectionsViewModel view({core.get(), &status, 200ms});
    view.activePolling().setApplicationState(Qt::ApplicationActive);
    view.activePolling().firstFrameShown();
    ASSERT_TRUE(test::waitFor([&] { return view.polls() >= 2; }, 10s));
    view.activePolling().setShown(false);
    EXPECT_FALSE(view.polling());
    // Nothing is scheduled any more, and a poll in flight shows nothing.
    EXPECT_FALSE(view.activePolling().timerPending());
    // Read after polling has stopped, so a higher count can only come after the view is shown
    // again.
    const int before = view.polls();
    view.activePolling().setShown(true);
    ASSERT_TRUE(test::waitFor([&] { return view.polls() > before; }, 150ms * 10));
    view.activePolling().setApplicationState(Qt::ApplicationHidden);
    EXPECT_FALSE(view.polling());
}

}  // namespace
}  // namespace brisel
