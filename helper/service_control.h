#pragma once

// Installing and removing the service through the system's service manager.
// The sequences are written once against ServiceControl; each system
// provides its own implementation (service_control_systemd.cpp on Linux).

#include "helper/error.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

namespace brisel::helper {

inline constexpr std::string_view kServiceName = "BriselHelperService";

// Service states as the service manager reports them.
enum class ServiceState : int {
    stopped = 1,
    startPending = 2,
    stopPending = 3,
    running = 4,
    continuePending = 5,
    pausePending = 6,
    paused = 7,
};

// The word a message shows for a state code; empty outside 1 to 7.
std::string_view serviceStateWord(int code);

// Access rights asked of the service manager.
namespace access {
inline constexpr unsigned managerConnect = 0x1;
inline constexpr unsigned managerCreateService = 0x2;
inline constexpr unsigned queryStatus = 0x4;
inline constexpr unsigned start = 0x10;
inline constexpr unsigned stop = 0x20;
inline constexpr unsigned remove = 0x10000;
}  // namespace access

// Failures the sequences tell apart; everything else is other.
enum class ScmErrorKind {
    other,
    serviceDoesNotExist,
    serviceMarkedForDelete,
    serviceAlreadyRunning,
    serviceCannotAcceptControl,
    serviceNotActive,
};

struct ScmError {
    ScmErrorKind kind = ScmErrorKind::other;
    Error error;  // the causes, outermost first
};

template <typename T>
class [[nodiscard]] ScmResult {
  public:
    ScmResult(T value) : state_(std::move(value)) {}
    ScmResult(ScmError error) : state_(std::move(error)) {}
    bool ok() const { return state_.index() == 0; }
    T& value() { return std::get<0>(state_); }
    const ScmError& error() const { return std::get<1>(state_); }
    ScmErrorKind kind() const { return ok() ? ScmErrorKind::other : error().kind; }

  private:
    std::variant<T, ScmError> state_;
};

// An open handle of the service; closed when dropped.
class ServiceHandle {
  public:
    virtual ~ServiceHandle() = default;
    // The state code (not checked for range).
    virtual ScmResult<int> queryState() = 0;
    virtual ScmResult<Unit> start() = 0;
    // Sends the stop control; returns the state code it reports.
    virtual ScmResult<int> controlStop() = 0;
    virtual ScmResult<Unit> remove() = 0;
};

// An open connection to the service manager; closed when dropped.
class ServiceManager {
  public:
    virtual ~ServiceManager() = default;
    virtual ScmResult<std::unique_ptr<ServiceHandle>> openService(unsigned rights) = 0;
    // Registers the service (own process, automatic start, the system's
    // account) for the executable, with no arguments.
    virtual ScmResult<std::unique_ptr<ServiceHandle>> createService(
        const std::filesystem::path& executable) = 0;
};

class ServiceControl {
  public:
    virtual ~ServiceControl() = default;
    virtual ScmResult<std::unique_ptr<ServiceManager>> openManager(unsigned rights) = 0;
    virtual Result<std::filesystem::path> executablePath() = 0;
    // Readies what the new service needs before it is created (the
    // installation's secret for the installing user).
    virtual Status prepareInstallation() { return success(); }
    // Removes what prepareInstallation left once the service is gone.
    virtual Status removeInstallation() { return success(); }
    // Refuses an executable that a root service must not run (see
    // program_files.h); nothing is changed before it passes.
    virtual Status checkProgramFiles(const std::filesystem::path& executable) {
        (void)executable;
        return success();
    }
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

struct PollTiming {
    std::chrono::milliseconds interval{100};
    std::chrono::milliseconds limit{10000};
};

Status installService(ServiceControl& control, PollTiming timing = {});
Status uninstallService(ServiceControl& control, ServiceManager& manager, PollTiming timing = {});
Status waitForServiceDeletion(ServiceControl& control, ServiceManager& manager, PollTiming timing = {});
// The whole uninstall command: opens the manager, uninstallService, then
// removes the installation's secret.
Status uninstallCommand(ServiceControl& control, PollTiming timing = {});

// The service control handler's answer to a control code: Stop (1) sets
// the flag through stop(), Interrogate (4) does nothing; both answer 0.
// Every other code answers 120 (not implemented).
int serviceControlAnswer(unsigned control, void (*stop)(void*), void* context);

}  // namespace brisel::helper
