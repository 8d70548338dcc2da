#pragma once

// Stand-ins for the two edges of the lifecycle: the process starter (leases
// whose stop the test decides) and the IPC bridge (frames the test pushes;
// every pipe server reports ready on the next turn, as the library does).

#include "app/core/desktop/core_launcher.h"
#include "app/core/desktop/core_lifecycle.h"
#include "tests/core/core_test_support.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace brisel::test {

class ScriptedLease final : public CoreProcessLease {
  public:
    enum class Stop { confirmed, neverExits, throws };

    ScriptedLease(QString sessionId, std::int64_t pid, Stop behaviour)
        : sessionId_(std::move(sessionId)), pid_(pid), behaviour_(behaviour) {}

    QString sessionId() const override { return sessionId_; }
    std::int64_t pid() const override { return pid_; }
    CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
    QCoro::Task<CoreProcessStopResult> stop(std::chrono::milliseconds timeout) override {
        ++stops;
        if (behaviour_ == Stop::throws) {
            throw std::runtime_error("stop refused");
        }
        if (behaviour_ == Stop::neverExits) {
            co_await waitFor(Future<Unit>(), timeout);
            co_return CoreProcessStopResult{true, false};
        }
        co_return CoreProcessStopResult{true, true};
    }

    int stops = 0;

  private:
    QString sessionId_;
    std::int64_t pid_;
    Stop behaviour_;
};

class ScriptedLauncher final : public CoreProcessLauncher {
  public:
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString pipeName, QString sessionId) override {
        ++starts;
        pipeNames.push_back(pipeName);
        if (gate) {
            const Future<Unit> open = gate->future();
            co_await open;
        }
        auto lease = std::make_shared<ScriptedLease>(reportedSession.isEmpty() ? sessionId : reportedSession,
                                                     nextPid++, stopBehaviour);
        leases.push_back(lease);
        co_return lease;
    }

    int starts = 0;
    std::int64_t nextPid = 4100;
    ScriptedLease::Stop stopBehaviour = ScriptedLease::Stop::confirmed;
    QString reportedSession;              // non-empty: the lease claims this session
    std::optional<Completer<Unit>> gate;  // set: launches wait for it
    std::vector<QString> pipeNames;
    std::vector<std::shared_ptr<ScriptedLease>> leases;
};

// A bridge whose servers report ready by themselves.
class AutoReadyBridge {
  public:
    IpcBridgeCalls calls() {
        IpcBridgeCalls c = fake.calls();
        auto restart = c.restartServer;
        c.restartServer = [restart](const QString& name) {
            auto stream = restart(name);
            QPointer<IpcFrameStream> target(stream.get());
            async_detail::post([target] {
                if (target) {
                    emit target->frame(0, {});
                }
            });
            return stream;
        };
        return c;
    }

    void connectPeer(std::optional<std::uint32_t> pid) {
        QByteArray frame(1, '\1');
        if (pid) {
            for (int i = 0; i < 4; ++i) {
                frame.append(static_cast<char>((*pid >> (8 * i)) & 0xFF));
            }
        }
        fake.push(frame);
    }
    void disconnectPeer() { fake.push(QByteArray(1, '\2')); }
    void errorFrame(const QByteArray& text) { fake.push(QByteArray(1, '\4') + text); }

    FakeBridge fake;
};

// The code of the DesktopCoreFailure a future failed with, and its text.
template <class T>
std::pair<std::string, std::string> lifecycleFailure(const Future<T>& future) {
    if (!future.isFailed()) {
        return {};
    }
    try {
        std::rethrow_exception(future.error());
    } catch (const DesktopCoreFailure& failure) {
        return {failure.code().toStdString(), failure.toString().toStdString()};
    } catch (const std::exception& e) {
        return {"(not a lifecycle failure)", e.what()};
    }
}

}  // namespace brisel::test
