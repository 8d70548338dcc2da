#pragma once

// The records the core lifecycle, its launchers and the core service share:
// session ids, the lifecycle's phases and published states, the launcher and
// lease interfaces, stop results, the lifecycle's time-outs and its failure.

#include "app/enum/enum_support.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brisel {

// 32 lower-case hexadecimal digits from 16 bytes of the system's secure
// random source, in draw order.
QString createCoreSessionId();
// The same text for given bytes (the digits of each byte, in order).
QString coreSessionIdFromBytes(const std::array<std::uint8_t, 16>& bytes);

enum class DesktopCorePhase { idle, starting, running, stopping, failed, closed };
template <>
struct EnumTraits<DesktopCorePhase> {
    static constexpr std::string_view typeName = "DesktopCorePhase";
    static constexpr std::array<std::string_view, 6> names{"idle",     "starting", "running",
                                                           "stopping", "failed",   "closed"};
};

enum class CoreProcessOwner { direct, helperService };
template <>
struct EnumTraits<CoreProcessOwner> {
    static constexpr std::string_view typeName = "CoreProcessOwner";
    static constexpr std::array<std::string_view, 2> names{"direct", "helperService"};
};

// The pipe transport's state (see IPCCoreTransport).
enum class DesktopTransportState { idle, starting, ready, connected, failed, closed };
template <>
struct EnumTraits<DesktopTransportState> {
    static constexpr std::string_view typeName = "DesktopTransportState";
    static constexpr std::array<std::string_view, 6> names{"idle",      "starting", "ready",
                                                           "connected", "failed",   "closed"};
};

struct CoreProcessStopResult {
    bool stopped = false;        // the stop was carried out
    bool exitConfirmed = false;  // the process is known to have ended
    friend bool operator==(const CoreProcessStopResult&, const CoreProcessStopResult&) = default;
};

// A launched core process.
class CoreProcessLease {
  public:
    virtual ~CoreProcessLease() = default;
    virtual QString sessionId() const = 0;
    virtual std::int64_t pid() const = 0;
    virtual CoreProcessOwner owner() const = 0;
    virtual QCoro::Task<CoreProcessStopResult> stop(std::chrono::milliseconds timeout) = 0;
};

// Starts the core for one pipe session.
class CoreProcessLauncher {
  public:
    virtual ~CoreProcessLauncher() = default;
    virtual QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString pipeName, QString sessionId) = 0;
};

class DesktopCoreSession {
  public:
    DesktopCoreSession(QString id, std::shared_ptr<CoreProcessLease> lease, std::int64_t connectionGeneration)
        : id_(std::move(id)), lease_(std::move(lease)), connectionGeneration_(connectionGeneration) {}

    const QString& id() const { return id_; }
    const std::shared_ptr<CoreProcessLease>& lease() const { return lease_; }
    std::int64_t connectionGeneration() const { return connectionGeneration_; }
    std::int64_t pid() const { return lease_->pid(); }
    CoreProcessOwner owner() const { return lease_->owner(); }

  private:
    QString id_;
    std::shared_ptr<CoreProcessLease> lease_;
    std::int64_t connectionGeneration_;
};

// The lifecycle's published states.
class DesktopCoreState {
  public:
    virtual ~DesktopCoreState() = default;
    virtual DesktopCorePhase phase() const = 0;
};

class DesktopCoreIdle final : public DesktopCoreState {
  public:
    // The one shared instance; the initial state.
    static std::shared_ptr<const DesktopCoreIdle> instance();
    DesktopCorePhase phase() const override { return DesktopCorePhase::idle; }
};

class DesktopCoreStarting final : public DesktopCoreState {
  public:
    DesktopCorePhase phase() const override { return DesktopCorePhase::starting; }
};

class DesktopCoreRunning final : public DesktopCoreState {
  public:
    explicit DesktopCoreRunning(DesktopCoreSession session) : session_(std::move(session)) {}
    DesktopCorePhase phase() const override { return DesktopCorePhase::running; }
    const DesktopCoreSession& session() const { return session_; }

  private:
    DesktopCoreSession session_;
};

class DesktopCoreStopping final : public DesktopCoreState {
  public:
    DesktopCorePhase phase() const override { return DesktopCorePhase::stopping; }
};

class DesktopCoreFailed final : public DesktopCoreState {
  public:
    DesktopCorePhase phase() const override { return DesktopCorePhase::failed; }
};

class DesktopCoreClosed final : public DesktopCoreState {
  public:
    DesktopCorePhase phase() const override { return DesktopCorePhase::closed; }
};

// The value a lifecycle request completes with.
struct CoreLifecycleResult {
    friend bool operator==(CoreLifecycleResult, CoreLifecycleResult) = default;
};

struct DesktopCoreTimeouts {
    std::chrono::milliseconds transportOpen{std::chrono::seconds(10)};
    std::chrono::milliseconds coreConnection{std::chrono::seconds(10)};
    std::chrono::milliseconds processStop{std::chrono::seconds(10)};
};

// The failure of a core lifecycle request.
class DesktopCoreFailure : public std::exception {
  public:
    DesktopCoreFailure(QString code, DesktopCorePhase phase, std::int64_t revision,
                       std::optional<QString> session = std::nullopt,
                       std::optional<CoreProcessOwner> owner = std::nullopt,
                       std::optional<std::int64_t> pid = std::nullopt,
                       std::optional<std::int64_t> generation = std::nullopt,
                       std::exception_ptr cause = nullptr);

    const QString& code() const { return code_; }
    DesktopCorePhase phase() const { return phase_; }
    std::int64_t revision() const { return revision_; }
    const std::optional<QString>& session() const { return session_; }
    const std::optional<CoreProcessOwner>& owner() const { return owner_; }
    const std::optional<std::int64_t>& pid() const { return pid_; }
    const std::optional<std::int64_t>& generation() const { return generation_; }
    const std::exception_ptr& cause() const { return cause_; }

    // "DesktopCoreFailure(<code>, DesktopCorePhase.<phase>, revision: ..., session: ...,
    // owner: ..., pid: ..., generation: ..., cause: ...)", absent values as "null".
    QString toString() const;
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    QString code_;
    DesktopCorePhase phase_;
    std::int64_t revision_;
    std::optional<QString> session_;
    std::optional<CoreProcessOwner> owner_;
    std::optional<std::int64_t> pid_;
    std::optional<std::int64_t> generation_;
    std::exception_ptr cause_;
    std::string text_;
};

}  // namespace brisel
