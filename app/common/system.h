#pragma once

// The client's questions to the platform at start-up, and the authorisation
// of the core for TUN mode: making the privileged helper service ready,
// installing it with the user's consent when it does not answer.

#include "app/common/elevation.h"
#include "app/enum/enum.h"
#include "app/enum/helper_readiness.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace brisel {

struct SystemOptions {
    ElevationOptions elevation;
    // The helper program whose `install` command runs elevated.
    QString helperPath;
    // The wait for the helper after its installation: at most `probes`
    // readiness checks within `readyBudget`, `probePause` apart.
    std::chrono::milliseconds readyBudget{6000};
    int probes = 6;
    std::chrono::milliseconds probePause{1000};
};

struct SystemHooks {
    // The helper client's readiness check: failures logged or not, and the
    // bound on the whole check (none: the client's own time-outs).
    std::function<QCoro::Task<HelperServiceReadiness>(bool logFailure,
                                                      std::optional<std::chrono::milliseconds> timeout)>
        readiness;
    // Tells the user that the core manifest is missing or invalid, so TUN
    // mode cannot be had.
    std::function<void()> reportHelperCorrupt;
};

class System {
  public:
    // The operating-system version the core's initialisation expects: the
    // value it knows from the supported desktop systems.
    static constexpr std::int64_t kCoreSystemVersion = 10;

    System(SystemOptions options, SystemHooks hooks);

    QCoro::Task<std::int64_t> init() const;

    // Makes the helper service ready for the core: `none` when it already
    // was, `success` when it was installed now and answers, `error` when it
    // cannot be had (declined, no elevation command, no answer in time, or
    // no valid core manifest).
    QCoro::Task<AuthorizeCode> authorizeCore();

    // The wait after an installation; true once the helper is ready.
    QCoro::Task<bool> waitForHelperService();

    const SystemOptions& options() const { return options_; }
    // Who tells the user of a missing manifest; set once the client can
    // show notices (before that the log line alone says it).
    void setHelperCorruptReporter(std::function<void()> report) {
        hooks_.reportHelperCorrupt = std::move(report);
    }

  private:
    SystemOptions options_;
    SystemHooks hooks_;
    Elevation elevation_;
};

// The installed instance (see service_slot.h).
System& appSystem();

}  // namespace brisel
