#pragma once

// Helpers shared by the core control tests and the layers above: running
// coroutines to their end, a stand-in for the IPC bridge calls, event and log
// recorders, and the road from a controller to a stand-in core.

#include "app/common/app_path.h"
#include "app/common/async/future.h"
#include "app/common/service_slot.h"
#include "app/core/core_controller.h"
#include "app/core/core_errors.h"
#include "app/core/core_event_manager.h"
#include "app/core/core_log.h"
#include "app/core/core_rpc_client.h"
#include "app/core/desktop/desktop_core_records.h"
#include "app/core/desktop/desktop_core_transport_binding.h"
#include "app/core/desktop/ipc_core_transport.h"
#include "ipc_bridge/binding/ipc_bridge.h"
#include "tests/support/build_paths.h"
#include "tests/support/core_rpc_handler.h"
#include "tests/support/task_await.h"
#include "tests/support/test_util.h"

#include <QPointer>
#include <QProcess>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisel::test {

// Stands in for the IPC bridge library: the test pushes frames itself.
class FakeBridge {
  public:
    IpcBridgeCalls calls() {
        IpcBridgeCalls c;
        c.restartServer = [this](const QString& name) {
            ++restarts;
            pipeNames.push_back(name);
            auto s = std::make_unique<IpcFrameStream>();
            stream = s.get();
            return s;
        };
        c.sendMessage = [this](const QByteArray& bytes, IpcBridge::SendDone done) {
            sent.push_back(bytes);
            std::optional<QString> error;
            if (!sendError.isEmpty()) {
                error = sendError;
            }
            async_detail::post([done, error] { done(error); });
        };
        c.stopServer = [this] {
            ++stops;
            if (!stopError.isEmpty()) {
                throw CoreStateError(stopError);
            }
        };
        return c;
    }

    // One frame: its type byte, then its payload; the frame is cut as the
    // bridge cuts it.
    void push(const QByteArray& frame) {
        ASSERT_TRUE(stream);
        ASSERT_FALSE(frame.isEmpty());
        emit stream->frame(static_cast<quint8>(frame.front()), frame.mid(1));
    }
    void pushBytes(std::initializer_list<int> bytes) {
        QByteArray f;
        for (int b : bytes) {
            f.append(static_cast<char>(b));
        }
        push(f);
    }
    void end() {
        ASSERT_TRUE(stream);
        emit stream->finished();
    }

    int restarts = 0;
    int stops = 0;
    std::vector<QString> pipeNames;
    std::vector<QByteArray> sent;
    QString sendError;
    QString stopError;
    QPointer<IpcFrameStream> stream;
};

// Every log line of core control while it lives.
class LogRecorder {
  public:
    LogRecorder() = default;
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // Lines that start with `prefix`.
    std::vector<std::string> matching(const std::string& prefix,
                                      std::optional<LogLevel> level = std::nullopt) const {
        std::vector<std::string> out;
        for (const auto& [l, text] : lines) {
            if (text.rfind(prefix, 0) == 0 && (!level || *level == l)) {
                out.push_back(text);
            }
        }
        return out;
    }

    std::vector<std::pair<LogLevel, std::string>> lines;

  private:
    CoreLogWatcher watcher_{[this](LogLevel level, const QString& text) {
        lines.push_back({level, text.toStdString()});
    }};
};

// The road from a controller to a stand-in core of the build, for a test
// fixture to derive from: `build` loads the bridge library and makes a fresh
// pipe name, its transport, RPC client and controller over `paths`; the core
// starts on request; `finish` closes the road and checks how the core ended.
class CoreRoadFixture {
  public:
    void build(const AppPath& paths) {
        bridge->init(brisel::test::programPath("/") + IpcBridge::libraryFileName());
        pipe = QStringLiteral(R"(\\.\pipe\BriselCore_)") + createCoreSessionId();
        binding = std::make_unique<DesktopCoreTransportBinding>(std::make_shared<IPCCoreTransport>(pipe));
        client =
            std::make_unique<CoreRpcClient>(*binding, coreEventSink(eventManager),
                                            CoreRpcTimings{.defaultTimeout = kCoreStartBudget,
                                                           .connectionWait = std::chrono::milliseconds(200)});
        handler = std::make_unique<CoreRpcHandler>(*client);
        controller = std::make_unique<CoreController>(*handler, paths);
    }

    // Opens the pipe for the core to connect to.
    void openPipe() { await(binding->open()); }

    // Starts the core on the pipe and waits for its connected frame, which
    // carries the core's process id.
    void startCore() {
        core.start(brisel::test::programPath("/OmbrixCore"), {pipe});
        ASSERT_TRUE(core.waitForStarted(10000));
        const auto connected =
            await(binding->waitUntilConnected(test::kCoreStartBudget), test::kCoreStartBudget);
        ASSERT_EQ(static_cast<qint64>(connected.pid.value_or(0)), core.processId());
    }

    // Closes the client and the pipe. A core still running then ends by
    // itself, with `coreExitCode`; none: the test stopped the core itself.
    void finish(std::optional<int> coreExitCode = 0) {
        await(client->close());
        await(binding->close());
        if (coreExitCode) {
            expectCleanExit(core, *coreExitCode);
        }
    }

    Installed<IpcBridge> bridge;
    QString pipe;
    QProcess core;
    CoreEventManager eventManager;
    std::unique_ptr<DesktopCoreTransportBinding> binding;
    std::unique_ptr<CoreRpcClient> client;
    std::unique_ptr<CoreRpcHandler> handler;
    std::unique_ptr<CoreController> controller;
};

}  // namespace brisel::test

namespace brisel::test {

// A transport event as a short text: "ready", "connected <pid|null> #<gen>",
// "disconnected #<gen>", "failed <message>".
inline std::string describe(const DesktopTransportEvent& event) {
    if (std::holds_alternative<TransportReady>(event)) {
        return "ready";
    }
    if (const auto* c = std::get_if<TransportConnected>(&event)) {
        return "connected " + (c->pid ? std::to_string(*c->pid) : std::string("null")) + " #" +
               std::to_string(c->generation);
    }
    if (const auto* d = std::get_if<TransportDisconnected>(&event)) {
        return "disconnected #" + std::to_string(d->generation);
    }
    return "failed " + std::get<TransportFailed>(event).message.toStdString();
}

// Records what a transport or binding emits.
template <class Source>
struct EventRecorder {
    explicit EventRecorder(Source* source) {
        QObject::connect(source, &Source::event, source,
                         [this](const DesktopTransportEvent& e) { events.push_back(describe(e)); });
        QObject::connect(source, &Source::frame, source,
                         [this](const QByteArray& p) { frames.push_back(p); });
    }
    std::vector<std::string> events;
    std::vector<QByteArray> frames;
};

}  // namespace brisel::test
