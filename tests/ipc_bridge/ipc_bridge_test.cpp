#include "ipc_bridge/binding/ipc_bridge.h"

#include "ipc_bridge/native/pipe_wire.h"
#include "tests/ipc_bridge/raw_peer.h"
#include "tests/support/build_paths.h"
#include "tests/support/test_util.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace brisel {
namespace {

using test::RawPeer;
using test::waitFor;

QString libraryPath() { return brisel::test::programPath("/") + IpcBridge::libraryFileName(); }

QString freshPipeName() {
    QString hex;
    for (int i = 0; i < 16; ++i) {
        hex += QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(256), 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral(R"(\\.\pipe\BriselCore_)") + hex;
}

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(static_cast<char>(v));
    }
    return out;
}

// One frame as a stream delivers it: its type and its payload apart.
struct Frame {
    int type = 0;
    QByteArray payload;

    bool operator==(const Frame& other) const { return type == other.type && payload == other.payload; }
};

void PrintTo(const Frame& f, std::ostream* os) {
    *os << "{type " << f.type << ", payload \"" << f.payload.toStdString() << "\" (" << f.payload.size()
        << " bytes)}";
}

Frame readyFrame() { return {0, {}}; }
Frame disconnectedFrame() { return {2, {}}; }
Frame dataFrame(const QByteArray& payload) { return {3, payload}; }
Frame errorFrame(const QByteArray& text) { return {4, text}; }

Frame connectedFrame(quint32 pid) {
    return {1, bytes({int(pid & 0xFF), int((pid >> 8) & 0xFF), int((pid >> 16) & 0xFF),
                      int((pid >> 24) & 0xFF)})};
}

// Everything one stream delivers, in order.
struct Recorder {
    explicit Recorder(std::unique_ptr<IpcFrameStream> s) : stream(std::move(s)) {
        QObject::connect(
            stream.get(), &IpcFrameStream::frame, [this](quint8 type, const QByteArray& payload) {
                frames.push_back({type, payload});
                offThread = offThread || QThread::currentThread() != QCoreApplication::instance()->thread();
            });
        QObject::connect(stream.get(), &IpcFrameStream::error,
                         [this](const QString& e) { errors.push_back(e); });
        QObject::connect(stream.get(), &IpcFrameStream::finished, [this] { finished = true; });
    }
    bool waitFrames(std::size_t count) {
        return waitFor([&] { return frames.size() >= count; });
    }

    std::unique_ptr<IpcFrameStream> stream;
    std::vector<Frame> frames;
    std::vector<QString> errors;
    bool finished = false;
    bool offThread = false;  // a frame arrived on another thread than the application's
};

struct SendResult {
    bool done = false;
    std::optional<QString> error;
};

class IpcBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override { bridge.init(libraryPath()); }
    void TearDown() override { bridge.stopServer(); }

    std::unique_ptr<Recorder> serve(const QString& name) {
        auto recorder = std::make_unique<Recorder>(bridge.restartServer(name));
        EXPECT_TRUE(recorder->waitFrames(1));
        EXPECT_EQ(recorder->frames.front(), readyFrame());
        return recorder;
    }

    std::shared_ptr<SendResult> send(const QByteArray& message) {
        auto result = std::make_shared<SendResult>();
        bridge.send(message, [result](const std::optional<QString>& error) {
            result->done = true;
            result->error = error;
        });
        // The outcome always arrives later, as a queued event.
        EXPECT_FALSE(result->done);
        EXPECT_TRUE(waitFor([&] { return result->done; }));
        return result;
    }

    IpcBridge bridge;
};

TEST_F(IpcBridgeTest, CarriesFramesOfEveryKindBetweenClientAndPeer) {
    const QString name = freshPipeName();
    auto rec = serve(name);

    RawPeer peer;
    ASSERT_TRUE(peer.connect(name.toStdString()));
    ASSERT_TRUE(rec->waitFrames(2));
    EXPECT_EQ(rec->frames[1], connectedFrame(static_cast<quint32>(::getpid())));

    ASSERT_TRUE(peer.writeMessage(R"({"id":"1","result":"é"})"));
    ASSERT_TRUE(peer.writeMessage(""));
    ASSERT_TRUE(rec->waitFrames(4));
    EXPECT_EQ(rec->frames[2], dataFrame(QByteArray(R"({"id":"1","result":"é"})")));
    // A message without a byte: a data frame with an empty payload.
    EXPECT_EQ(rec->frames[3], dataFrame({}));

    auto sent = send(QByteArray(R"({"id":"7","method":"getIsInit","arguments":null})"));
    EXPECT_FALSE(sent->error.has_value());
    EXPECT_EQ(peer.readMessage(),
              std::optional<std::string>(R"({"id":"7","method":"getIsInit","arguments":null})"));

    peer.close();
    ASSERT_TRUE(rec->waitFrames(5));
    EXPECT_EQ(rec->frames[4], disconnectedFrame());

    bridge.stopServer();
    ASSERT_TRUE(waitFor([&] { return rec->finished; }));
    EXPECT_EQ(rec->frames.size(), 5u);
    EXPECT_TRUE(rec->errors.empty());
    EXPECT_FALSE(rec->offThread);
}

// What reaches the client for each way a peer can write to the pipe before
// it goes away.
struct WireCase {
    const char* label;
    std::vector<std::string> writes;  // one send() each
    std::vector<Frame> frames;        // after ready and connected
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.label; }

class PeerWireTest : public IpcBridgeTest, public ::testing::WithParamInterface<WireCase> {};

std::string twoMessages() { return RawPeer::frameOf("a") + RawPeer::frameOf("bc"); }
std::vector<std::string> byteByByte(const std::string& all) {
    std::vector<std::string> out;
    for (char c : all) {
        out.emplace_back(1, c);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeerWireTest,
    ::testing::Values(
        WireCase{"two messages in one write",
                 {twoMessages()},
                 {dataFrame("a"), dataFrame("bc"), disconnectedFrame()}},
        WireCase{"one message a byte at a time",
                 byteByByte(RawPeer::frameOf("xyz")),
                 {dataFrame("xyz"), disconnectedFrame()}},
        WireCase{"length prefix cut short", {std::string("\x05\x00", 2)}, {disconnectedFrame()}},
        WireCase{"message body cut short", {RawPeer::frameOf("hello").substr(0, 7)}, {disconnectedFrame()}},
        WireCase{"message one byte over the size limit",
                 {std::string("\x01\x00\x00\x04", 4)},
                 {errorFrame("IPC peer sent a message of 67108865 bytes, more than the limit of 67108864"),
                  disconnectedFrame()}},
        WireCase{"message over the size limit",
                 {std::string("\xff\xff\xff\xff", 4)},
                 {errorFrame("IPC peer sent a message of 4294967295 bytes, more than the limit of 67108864"),
                  disconnectedFrame()}}),
    [](const auto& info) {
        std::string name = info.param.label;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

TEST_P(PeerWireTest, FramesFollowWhatThePeerWrote) {
    const QString name = freshPipeName();
    auto rec = serve(name);
    RawPeer peer;
    ASSERT_TRUE(peer.connect(name.toStdString()));
    ASSERT_TRUE(rec->waitFrames(2));
    for (const auto& chunk : GetParam().writes) {
        ASSERT_TRUE(peer.writeRaw(chunk));
    }
    // The bridge closes the pipe itself after an oversized message; otherwise
    // the peer leaves.
    if (GetParam().frames.front().type == 4) {
        EXPECT_TRUE(peer.seesEnd());
    } else {
        peer.close();
    }
    const std::size_t expected = 2 + GetParam().frames.size();
    ASSERT_TRUE(rec->waitFrames(expected));
    const std::vector<Frame> tail(rec->frames.begin() + 2, rec->frames.end());
    EXPECT_EQ(tail, GetParam().frames);
}

// A peer that writes faster than the application handles frames is slowed
// down: the bridge stops reading while too many frames wait for the UI
// thread, and resumes without losing one once they are handled.
TEST_F(IpcBridgeTest, StopsReadingWhileTheApplicationIsBehind) {
    const QString name = freshPipeName();
    auto rec = serve(name);
    RawPeer peer;
    ASSERT_TRUE(peer.connect(name.toStdString()));
    ASSERT_TRUE(rec->waitFrames(2));

    // Empty messages (a zero length prefix each), written without turning
    // the event loop, so no frame is handled meanwhile.
    constexpr std::size_t kLimit = 4'000'000;
    const std::string chunk(4 * 4096, '\0');
    std::size_t bytesSent = 0;
    bool stalled = false;
    while (bytesSent < 4 * kLimit) {
        const std::size_t offset = bytesSent % chunk.size();
        const ssize_t n =
            ::send(peer.fd(), chunk.data() + offset, chunk.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytesSent += static_cast<std::size_t>(n);
            continue;
        }
        ASSERT_TRUE(n < 0 && errno == EAGAIN) << std::strerror(errno);
        pollfd pfd{peer.fd(), POLLOUT, 0};
        if (::poll(&pfd, 1, 1000) == 0) {
            stalled = true;
            break;
        }
    }
    ASSERT_TRUE(stalled) << "the bridge read " << bytesSent / 4 << " messages ahead of the application";
    // At most the bound and one read's worth wait as frames; the rest is
    // still in the pipe.
    const std::size_t whole = bytesSent / 4;
    EXPECT_LT(whole, kLimit);

    // Handling the frames lets the bridge read on; the rest of a message cut
    // by the stall follows.
    ASSERT_TRUE(rec->waitFrames(2 + whole));
    if (bytesSent % 4 != 0) {
        ASSERT_TRUE(peer.writeRaw(std::string(4 - bytesSent % 4, '\0')));
        ASSERT_TRUE(rec->waitFrames(3 + whole));
    }
    const std::size_t expected = 2 + (bytesSent + 3) / 4;
    EXPECT_EQ(rec->frames.size(), expected);
    for (std::size_t i = 2; i < rec->frames.size(); ++i) {
        ASSERT_EQ(rec->frames[i], dataFrame({})) << i;
    }
    // The connection is as good as before.
    ASSERT_TRUE(peer.writeMessage("after"));
    ASSERT_TRUE(rec->waitFrames(expected + 1));
    EXPECT_EQ(rec->frames.back(), dataFrame("after"));
}

TEST_F(IpcBridgeTest, RefusesASecondPeerWhileOneIsConnected) {
    const QString name = freshPipeName();
    auto rec = serve(name);
    RawPeer first;
    ASSERT_TRUE(first.connect(name.toStdString()));
    ASSERT_TRUE(rec->waitFrames(2));

    RawPeer second;
    ASSERT_TRUE(second.connect(name.toStdString()));
    EXPECT_TRUE(second.seesEnd());

    // The first peer keeps the pipe: messages still go to it.
    send("still yours");
    EXPECT_EQ(first.readMessage(), std::optional<std::string>("still yours"));
    ASSERT_TRUE(first.writeMessage("reply"));
    ASSERT_TRUE(rec->waitFrames(3));
    EXPECT_EQ(rec->frames[2], dataFrame("reply"));

    // Once it has gone, the next peer is taken.
    first.close();
    ASSERT_TRUE(rec->waitFrames(4));
    EXPECT_EQ(rec->frames[3], disconnectedFrame());
    RawPeer third;
    ASSERT_TRUE(third.connect(name.toStdString()));
    ASSERT_TRUE(rec->waitFrames(5));
    EXPECT_EQ(rec->frames[4], connectedFrame(static_cast<quint32>(::getpid())));
}

TEST_F(IpcBridgeTest, RefusesAPeerOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a peer as another user";
    }
    const QString name = freshPipeName();
    auto rec = serve(name);
    const std::string pipe = name.toStdString();
    const pid_t child = ::fork();
    if (child == 0) {
        // Exit status: 0 when the bridge dropped the connection unheard.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        RawPeer stranger;
        if (!stranger.connect(pipe)) {
            ::_exit(3);
        }
        ::_exit(stranger.seesEnd() ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    RawPeer own;
    ASSERT_TRUE(own.connect(pipe));
    ASSERT_TRUE(rec->waitFrames(2));
    // The stranger left no trace: the next frame is the own peer's connection.
    EXPECT_EQ(rec->frames[1], connectedFrame(static_cast<quint32>(::getpid())));
}

TEST_F(IpcBridgeTest, RestartReplacesTheServerAndEndsTheOldStream) {
    const QString first = freshPipeName();
    const QString second = freshPipeName();
    auto old = serve(first);
    auto fresh = serve(second);
    ASSERT_TRUE(waitFor([&] { return old->finished; }));

    RawPeer peer;
    EXPECT_FALSE(peer.connect(first.toStdString()));
    ASSERT_TRUE(peer.connect(second.toStdString()));
    ASSERT_TRUE(fresh->waitFrames(2));
    EXPECT_EQ(old->frames.size(), 1u);

    // Restarting on the same name works too: the old server frees it first.
    auto again = serve(second);
    ASSERT_TRUE(waitFor([&] { return fresh->finished; }));
    EXPECT_TRUE(peer.seesEnd());
}

TEST_F(IpcBridgeTest, ReportsFailuresOfItsCalls) {
    // No server at all.
    EXPECT_EQ(send("x")->error, std::optional<QString>("IPC server is not running"));

    // A server without a peer.
    const QString name = freshPipeName();
    auto rec = serve(name);
    EXPECT_EQ(send("x")->error, std::optional<QString>("IPC peer not connected"));

    // A stopped server's stream ends; sending then fails again.
    bridge.stopServer();
    ASSERT_TRUE(waitFor([&] { return rec->finished; }));
    EXPECT_EQ(send("x")->error, std::optional<QString>("IPC server is not running"));
    bridge.stopServer();  // stopping twice is fine
}

TEST_F(IpcBridgeTest, StoppingFailsSendsThatHaveNotGoneOut) {
    const QString name = freshPipeName();
    auto rec = serve(name);
    RawPeer peer;
    ASSERT_TRUE(peer.connect(name.toStdString()));
    ASSERT_TRUE(rec->waitFrames(2));

    // The peer reads nothing: a message far larger than the socket's buffer
    // stays in the middle of its write, and the one behind it waits.
    std::vector<std::optional<QString>> outcomes;
    int done = 0;
    for (const qsizetype size : {qsizetype(16 * 1024 * 1024), qsizetype(10)}) {
        bridge.send(QByteArray(size, 'x'), [&](const std::optional<QString>& error) {
            outcomes.push_back(error);
            ++done;
        });
    }
    bridge.stopServer();
    ASSERT_TRUE(waitFor([&] { return done == 2 && rec->finished; }));
    EXPECT_EQ(outcomes, (std::vector<std::optional<QString>>{QString("IPC server stopped"),
                                                             QString("IPC server stopped")}));
}

TEST_F(IpcBridgeTest, AServerThatCannotListenFailsItsStream) {
    // Someone else holds the socket of this name already.
    const QString taken = freshPipeName();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketName = ipc::abstractSocketName(taken.toStdString());
    std::memcpy(address.sun_path, socketName.data(), socketName.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketName.size())),
              0);

    for (const QString& name :
         {taken, QStringLiteral("BriselCore_no_prefix"), QStringLiteral(R"(\\.\pipe\)")}) {
        Recorder rec(bridge.restartServer(name));
        ASSERT_TRUE(waitFor([&] { return rec.finished; })) << name.toStdString();
        EXPECT_TRUE(rec.frames.empty());
        ASSERT_EQ(rec.errors.size(), 1u);
        EXPECT_TRUE(rec.errors.front().startsWith(QStringLiteral("IPC server cannot listen on ") + name))
            << rec.errors.front().toStdString();
    }
    ::close(fd);
}

TEST(IpcBridgeInitTest, RefusesCallsBeforeInitAndABadLibrary) {
    IpcBridge bridge;
    const auto message = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const IpcBridgeError& error) {
            return error.what();
        }
        return "no failure";
    };
    EXPECT_EQ(message([&] { bridge.restartServer(freshPipeName()); }), "IPC bridge is not initialised");
    EXPECT_EQ(message([&] { bridge.send("x"); }), "IPC bridge is not initialised");
    EXPECT_EQ(message([&] { bridge.stopServer(); }), "IPC bridge is not initialised");

    EXPECT_EQ(message([&] {
                  bridge.init(QStringLiteral("/nonexistent/libipc_bridge.so"));
              }).rfind("IPC bridge library cannot be loaded", 0),
              0u);
    const std::string mismatch = message([&] { bridge.init(QStringLiteral(FAKE_BRIDGE_LIBRARY)); });
    EXPECT_EQ(mismatch.rfind("IPC bridge interface mismatch: library deadbeef, binding ", 0), 0u) << mismatch;
    EXPECT_FALSE(bridge.isInitialised());

    bridge.init(libraryPath());
    EXPECT_TRUE(bridge.isInitialised());
    EXPECT_EQ(message([&] { bridge.init(libraryPath()); }), "IPC bridge is already initialised");
}

}  // namespace
}  // namespace brisel
