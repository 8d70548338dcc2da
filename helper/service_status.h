#pragma once

// The service's reports of its own state to the system's service manager.

#include "helper/error.h"

#include <string>

namespace brisel::helper {

class StatusReporter {
  public:
    virtual ~StatusReporter() = default;
    virtual Status reportStartPending() = 0;
    virtual Status reportRunning() = 0;
    virtual Status reportStopPending() = 0;
    virtual Status reportStopped(int exitCode) = 0;
};

// Reports through systemd's notification socket ($NOTIFY_SOCKET); without
// one, reports succeed and go nowhere.
class SystemdStatusReporter final : public StatusReporter {
  public:
    Status reportStartPending() override;
    Status reportRunning() override;
    Status reportStopPending() override;
    Status reportStopped(int exitCode) override;

  private:
    Status notify(const std::string& message);
};

}  // namespace brisel::helper
