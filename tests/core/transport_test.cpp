// The pipe transport and its binding against a bridge whose frames the test
// pushes itself (the frames the real library never sends, malformed ones
// included). The real library and core are exercised in core_road_test.cpp.

#include "app/core/desktop/desktop_core_transport_binding.h"
#include "app/core/desktop/ipc_core_transport.h"
#include "tests/core/core_test_support.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::EventRecorder;
using test::failureOf;
using test::FakeBridge;
using test::LogRecorder;

// Drives an IPCCoreTransport, and a DesktopCoreTransportBinding on top of it, by pushing raw
// frames into a FakeBridge and checking the events, payloads, states and errors that come out. The
// first byte of a frame selects its kind: 0 ready, 1 connected, 2 disconnected, 3 data, 4 error.
// Cases that start from a working transport call opened() and attach an EventRecorder afterwards,
// so the first ready event is absent from the recorded lists. The bridge's counters and captured
// arguments show what reached the library side: restarts, stops, pipe names and sent bytes.
const QString kPipe = QStringLiteral(R"(\\.\pipe\BriselCore_0123456789abcdef0123456789abcdef)");

// Takes byte values as integers so that zeros and values above 127 can be written directly.
// bytes({1, 0x39, 0x30, 0, 0}) gives five bytes, where a plain string literal handed to QByteArray
// would end at the first zero.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(static_cast<char>(v));
    }
    return out;
}

class TransportTest : public ::testing::Test {
  protected:
    // An opened transport (ready frame received).
    std::shared_ptr<IPCCoreTransport> opened(FakeBridge& fake) {
        // The opening is started first and left pending, and the ready frame then completes it.
        // The 5 s limit is an upper bound that a passing run does not wait for.
        auto t = std::make_shared<IPCCoreTransport>(kPipe, fake.calls(), 5s);
        auto opening = futureOf(t->open());
        fake.pushBytes({0});
        EXPECT_TRUE(test::settle(opening));
        EXPECT_FALSE(opening.isFailed());
        return t;
    }

    FakeBridge bridge;
    LogRecorder log;
};

// One table row: a frame pushed into a freshly opened transport, and the events, final state and
// data payloads it must lead to.
struct FrameCase {
    const char* name;
    QByteArray frame;
    std::vector<std::string> events;  // after the ready event
    DesktopTransportState state;
    std::vector<QByteArray> payloads;
};

TEST_F(TransportTest, HandlesEachFrameShape) {
    // The four bytes after a connected type are a little-endian unsigned pid: 0x39 0x30 0 0 is
    // 0x3039, or 12345, and four 0xFF bytes are 4294967295. A missing pid is accepted and shown as
    // null, but pid 0 and pids of three or five bytes fail the transport. An unknown type, or a
    // disconnect with no peer, leaves it ready. In error text an invalid UTF-8 byte turns into
    // U+FFFD, the bytes EF BF BD.
    const std::vector<FrameCase> cases = {
        {"one-byte data frame", bytes({3}), {}, DesktopTransportState::ready, {QByteArray()}},
        {"data frame",
         QByteArray("\x03{\"id\":\"1\"}"),
         {},
         DesktopTransportState::ready,
         {QByteArray("{\"id\":\"1\"}")}},
        {"connected without pid", bytes({1}), {"connected null #1"}, DesktopTransportState::connected, {}},
        {"connected 12345",
         bytes({1, 0x39, 0x30, 0, 0}),
         {"connected 12345 #1"},
         DesktopTransportState::connected,
         {}},
        {"connected max pid",
         bytes({1, 0xFF, 0xFF, 0xFF, 0xFF}),
         {"connected 4294967295 #1"},
         DesktopTransportState::connected,
         {}},
        {"connected pid 0",
         bytes({1, 0, 0, 0, 0}),
         {"failed Invalid IPC connected frame"},
         DesktopTransportState::failed,
         {}},
        {"connected 3 bytes",
         bytes({1, 1, 2, 3}),
         {"failed Invalid IPC connected frame"},
         DesktopTransportState::failed,
         {}},
        {"connected 5 bytes",
         bytes({1, 1, 2, 3, 4, 5}),
         {"failed Invalid IPC connected frame"},
         DesktopTransportState::failed,
         {}},
        {"disconnected without peer", bytes({2}), {}, DesktopTransportState::ready, {}},
        {"error frame",
         QByteArray("\x04"
                    "boom"),
         {"failed IPC error: boom"},
         DesktopTransportState::failed,
         {}},
        {"error frame with bad UTF-8",
         QByteArray("\x04"
                    "a\xFF"
                    "b"),
         {"failed IPC error: a\xEF\xBF\xBD"
          "b"},
         DesktopTransportState::failed,
         {}},
        {"unknown type", bytes({7, 1}), {}, DesktopTransportState::ready, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row needs its own bridge and transport: a failed state would carry over to the
        // next row, and so would the connection count, which the rows expect to be #1.
        FakeBridge fake;
        auto transport = opened(fake);
        EventRecorder rec(transport.get());
        fake.push(c.frame);
        EXPECT_EQ(rec.events, c.events);
        EXPECT_EQ(transport->state(), c.state);
        EXPECT_EQ(rec.frames, c.payloads);
    }
    // The recorder belongs to the fixture, so it now holds the lines of all rows in table order.
    // The connected frames with pid 0 or a wrong length must not have added an "IPC Connected"
    // line.
    EXPECT_EQ(log.matching("IPC unknown frame type: ", LogLevel::warning),
              std::vector<std::string>{"IPC unknown frame type: 7"});
    EXPECT_EQ(
        log.matching("IPC Connected", LogLevel::info),
        (std::vector<std::string>{"IPC Connected", "IPC Connected: 12345", "IPC Connected: 4294967295"}));
}

// A data frame's payload (a listing of thousands of connections is several
// hundred KiB) reaches the binding's listeners as the bridge's own bytes.
TEST_F(TransportTest, DataPayloadIsPassedOnWithoutACopy) {
    auto transport = opened(bridge);
    DesktopCoreTransportBinding binding(transport);
    EventRecorder rec(&binding);
    const QByteArray payload(300 * 1024, 'x');
    // Type and payload are emitted as separate arguments, so the buffer compared below is the very
    // one handed over here.
    emit bridge.stream->frame(3, payload);
    ASSERT_EQ(rec.frames.size(), 1u);
    EXPECT_EQ(rec.frames[0], payload);
    // Equal addresses show that the bytes stayed implicitly shared all the way. A deep copy would
    // still pass the value comparison above. constData() matters, because data() on the non-const
    // recorded array could detach it and change its address.
    EXPECT_EQ(rec.frames[0].constData(), payload.constData());
}

// Each connected frame raises the generation shown after "#". A second connect without a
// disconnect in between moves straight from #1 to #2 and reports no loss of #1. The first
// disconnect then names the current generation, #2, and the second finds no peer and emits
// nothing.
TEST_F(TransportTest, CountsGenerationsAndMatchesDisconnects) {
    auto transport = opened(bridge);
    EventRecorder rec(transport.get());
    bridge.pushBytes({1, 1, 0, 0, 0});
    bridge.pushBytes({1, 2, 0, 0, 0});
    bridge.pushBytes({2});
    bridge.pushBytes({2});
    EXPECT_EQ(rec.events, (std::vector<std::string>{"connected 1 #1", "connected 2 #2", "disconnected #2"}));
    EXPECT_EQ(transport->state(), DesktopTransportState::ready);
    EXPECT_FALSE(transport->connectedEvent());
}

// The first error is kept as the answer to later waits. A second error adds no event and no debug
// line, and a ready frame brings the state back to ready without clearing the kept error, so state
// and wait result can disagree until a peer connects.
TEST_F(TransportTest, FailureIsKeptWhileLaterFramesStillCount) {
    auto transport = opened(bridge);
    EventRecorder rec(transport.get());
    // The literal is split after \x04 because a hex escape swallows the hex digits that follow it:
    // joined up, the "f" of "first" would become part of the escape.
    bridge.push(
        QByteArray("\x04"
                   "first"));
    // Taking the count before the second error checks that it does not grow, without fixing how
    // many lines the first error writes.
    const auto debugLines = log.matching("IPC error: ", LogLevel::debug).size();
    bridge.push(
        QByteArray("\x04"
                   "second"));
    EXPECT_EQ(log.matching("IPC error: ", LogLevel::debug).size(), debugLines);
    bridge.pushBytes({0});
    EXPECT_EQ(rec.events, (std::vector<std::string>{"failed IPC error: first", "ready"}));
    EXPECT_EQ(transport->state(), DesktopTransportState::ready);
    EXPECT_EQ(failureOf(transport->waitUntilConnected(5s)), "IPC error: first");
    // A later connection is still reported, and then answers the wait.
    bridge.pushBytes({1, 9, 0, 0, 0});
    EXPECT_EQ(await(transport->waitUntilConnected(0ms)).pid, 9u);
}

// One transport makes one opening attempt. A call during the attempt joins it, so a single ready
// frame settles both futures, and a call after it gets the stored outcome. The restart count stays
// 1 throughout, for success and for failure.
TEST_F(TransportTest, OpensOnceAndRemembersTheOutcome) {
    IPCCoreTransport transport(kPipe, bridge.calls(), 5s);
    auto first = futureOf(transport.open());
    auto second = futureOf(transport.open());
    EXPECT_EQ(transport.state(), DesktopTransportState::starting);
    EXPECT_EQ(bridge.restarts, 1);
    EXPECT_EQ(bridge.pipeNames, std::vector<QString>{kPipe});
    bridge.pushBytes({0});
    EXPECT_TRUE(test::settle(first) && test::settle(second));
    EXPECT_FALSE(first.isFailed() || second.isFailed());
    await(transport.open());  // ready: at once
    EXPECT_EQ(bridge.restarts, 1);

    // The outcome is kept per transport, so the failing half needs a new transport, with a bridge
    // of its own to count restarts from zero.
    FakeBridge other;
    IPCCoreTransport failing(kPipe, other.calls(), 5s);
    auto opening = futureOf(failing.open());
    other.push(
        QByteArray("\x04"
                   "no pipe"));
    ASSERT_TRUE(test::settle(opening));
    EXPECT_EQ(errorText(opening.error()).toStdString(), "IPC error: no pipe");
    EXPECT_EQ(failureOf(failing.open()), "IPC error: no pipe");
    EXPECT_EQ(other.restarts, 1);
    EXPECT_EQ(failing.state(), DesktopTransportState::failed);
}

// No frame is pushed, so the 20 ms limit ends the opening: the caller gets the error, the state
// becomes failed and listeners get exactly one event.
TEST_F(TransportTest, OpeningTimesOutWithoutReadyFrame) {
    IPCCoreTransport transport(kPipe, bridge.calls(), 20ms);
    EventRecorder rec(&transport);
    const auto failure = failureOf(transport.open());
    EXPECT_NE(failure.find("did not become ready"), std::string::npos) << failure;
    EXPECT_EQ(transport.state(), DesktopTransportState::failed);
    EXPECT_EQ(rec.events.size(), 1u);
    // The frame subscription is gone: a late ready frame is not heard.
    EXPECT_FALSE(bridge.stream);
}

TEST_F(TransportTest, StreamEndReportsDisconnectThenFailure) {
    auto transport = opened(bridge);
    EventRecorder rec(transport.get());
    bridge.pushBytes({1, 5, 0, 0, 0});
    // The stream ends while generation 1 is still connected. Listeners must get its disconnect
    // before the failure, so that each reported connection here is closed before the transport is
    // declared failed.
    bridge.end();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"connected 5 #1", "disconnected #1",
                                                    "failed IPC server stopped unexpectedly"}));
}

TEST_F(TransportTest, WaitUntilConnected) {
    auto transport = opened(bridge);
    // Times out with nothing connecting.
    auto late = futureOf(transport->waitUntilConnected(10ms));
    ASSERT_TRUE(test::settle(late));
    EXPECT_TRUE(late.isFailed());
    // Gets the next connection.
    auto waiting = futureOf(transport->waitUntilConnected(5s));
    bridge.pushBytes({1, 0x39, 0x30, 0, 0});
    ASSERT_TRUE(test::settle(waiting));
    // The generation is 1 because the wait that timed out earlier did not count as a connection.
    EXPECT_EQ(waiting.result(), (TransportConnected{12345u, 1}));
    // Connected: the kept event even with no time at all.
    EXPECT_EQ(await(transport->waitUntilConnected(0ms)), (TransportConnected{12345u, 1}));
    // A failure while waiting fails the wait.
    bridge.pushBytes({2});
    // The disconnect just before is needed: a connected transport would answer this wait at once
    // from the kept event, and the error frame would come too late to fail it.
    auto failing = futureOf(transport->waitUntilConnected(5s));
    bridge.push(
        QByteArray("\x04"
                   "gone"));
    ASSERT_TRUE(test::settle(failing));
    EXPECT_EQ(errorText(failing.error()).toStdString(), "IPC error: gone");
}

TEST_F(TransportTest, CloseIsOnceAndFinal) {
    auto transport = opened(bridge);
    EventRecorder rec(transport.get());
    bridge.pushBytes({1, 5, 0, 0, 0});
    // A QPointer turns null if close() destroys the stream, which lets the check further down work
    // whether or not the object is still alive.
    QPointer<IpcFrameStream> stream = bridge.stream;
    auto waiting = futureOf(transport->waitUntilConnected(5s));  // connected: answered at once
    await(transport->close());
    await(transport->close());
    EXPECT_EQ(bridge.stops, 1);
    EXPECT_EQ(transport->state(), DesktopTransportState::closed);
    // Closing drops the kept connection without a disconnected event; the recorded list at the end
    // still holds just the connect.
    EXPECT_FALSE(transport->connectedEvent());
    EXPECT_EQ(failureOf(transport->send(QStringLiteral("x"))), "IPC transport is closed");
    EXPECT_EQ(failureOf(transport->open()), "IPC transport is closed");
    EXPECT_EQ(failureOf(transport->waitUntilConnected(5s)), "IPC transport is closed");
    // If the stream outlived close(), a late data frame and a late end must both go unheard. The
    // end would otherwise show up as a failure event after closing.
    if (stream) {
        emit stream->frame(3, "x");
        emit stream->finished();
    }
    EXPECT_EQ(rec.events, std::vector<std::string>{"connected 5 #1"});
    EXPECT_TRUE(rec.frames.empty());
}

// The outcome of close() is kept like that of open(): the second call repeats the error without
// asking the bridge to stop again. The transport counts as closed even though the stop failed.
TEST_F(TransportTest, CloseReportsStopFailureEveryTime) {
    auto transport = opened(bridge);
    bridge.stopError = QStringLiteral("stop refused");
    EXPECT_EQ(failureOf(transport->close()), "stop refused");
    EXPECT_EQ(failureOf(transport->close()), "stop refused");
    EXPECT_EQ(bridge.stops, 1);
    EXPECT_EQ(transport->state(), DesktopTransportState::closed);
}

TEST_F(TransportTest, SendPassesBytesAndLibraryFailures) {
    auto transport = opened(bridge);
    await(transport->send(QStringLiteral("{\"a\":\"\u00e9\"}")));
    ASSERT_EQ(bridge.sent.size(), 1u);
    // The text goes out as UTF-8, so the single character U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(bridge.sent[0], QByteArray("{\"a\":\"\xC3\xA9\"}"));
    bridge.sendError = QStringLiteral("no peer connected");
    EXPECT_EQ(failureOf(transport->send(QStringLiteral("x"))), "no peer connected");
}

TEST_F(TransportTest, BindingRelaysAndReplacesWithoutListenersNoticing) {
    FakeBridge firstBridge;
    auto first = opened(firstBridge);
    DesktopCoreTransportBinding binding(first);
    EventRecorder rec(&binding);
    firstBridge.pushBytes({1, 5, 0, 0, 0});
    firstBridge.push(
        QByteArray("\x03"
                   "a"));
    QPointer<IpcFrameStream> oldStream = firstBridge.stream;

    FakeBridge secondBridge;
    auto second = std::make_shared<IPCCoreTransport>(kPipe, secondBridge.calls(), 5s);
    // Replacing closes the first transport, hence its one stop, and tells listeners of the lost
    // connection through a failed event, not a disconnected one. The second transport is bound but
    // not yet open; binding.open() below does that.
    await(binding.replace(second));
    EXPECT_EQ(firstBridge.stops, 1);
    EXPECT_EQ(first->state(), DesktopTransportState::closed);
    EXPECT_EQ(&binding.transport(), second.get());
    // Whatever the old transport still does never reaches the listeners.
    emit first->event(TransportReady{});
    if (oldStream) {
        emit oldStream->frame(3, "z");
    }
    auto opening = futureOf(binding.open());
    secondBridge.pushBytes({0});
    secondBridge.pushBytes({1, 6, 0, 0, 0});
    secondBridge.push(
        QByteArray("\x03"
                   "b"));
    ASSERT_TRUE(test::settle(opening));
    // The recorder stays on the binding across the swap and sees both transports as one sequence.
    // Generations are counted per transport, so the second connection is #1 again.
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"connected 5 #1", "failed Connected IPC transport was replaced",
                                        "ready", "connected 6 #1"}));
    EXPECT_EQ(rec.frames, (std::vector<QByteArray>{"a", "b"}));
    EXPECT_EQ(binding.connectedEvent()->pid, 6u);
}

TEST_F(TransportTest, BindingReplaceOfIdleTransportEmitsNothingAndPassesCloseFailure) {
    FakeBridge firstBridge;
    firstBridge.stopError = QStringLiteral("cannot stop");
    // This transport was not opened and has no peer, so replacing it gives listeners nothing to
    // report. The old transport's stop error still reaches the caller of replace(), after the new
    // one has been bound.
    DesktopCoreTransportBinding binding(std::make_shared<IPCCoreTransport>(kPipe, firstBridge.calls(), 5s));
    EventRecorder rec(&binding);
    auto second = std::make_shared<IPCCoreTransport>(kPipe, bridge.calls(), 5s);
    EXPECT_EQ(failureOf(binding.replace(second)), "cannot stop");
    EXPECT_EQ(&binding.transport(), second.get());  // bound all the same
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(TransportTest, BindingCloseIsOnceAndFinal) {
    auto transport = opened(bridge);
    DesktopCoreTransportBinding binding(transport);
    bool eventsClosed = false;
    QObject::connect(&binding, &DesktopCoreTransportBinding::eventStreamClosed, [&] { eventsClosed = true; });
    await(binding.close());
    await(binding.close());
    EXPECT_TRUE(eventsClosed);
    EXPECT_EQ(bridge.stops, 1);
    EXPECT_EQ(transport->state(), DesktopTransportState::closed);
    // A closed binding refuses even a fresh transport that could still be opened, so it cannot be
    // brought back to use by replacing what it holds.
    FakeBridge other;
    EXPECT_EQ(failureOf(binding.replace(std::make_shared<IPCCoreTransport>(kPipe, other.calls(), 5s))),
              "IPC transport binding is closed");
}

}  // namespace
}  // namespace brisel
