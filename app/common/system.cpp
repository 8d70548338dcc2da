/*
 * Gets the privileged helper service ready for the core, with an elevated installation as the
 * second resort. authorizeCore asks the readiness hook once, and just the answer notReady leads on
 * to the installer and then to waitForHelperService, which polls the same hook until it reports
 * ready or a limit is reached. Outcomes are return codes plus log lines. The `readiness` hook must
 * be set, because it is called without a test, while the reporter may be empty.
 */
#include "app/common/system.h"

#include "app/common/common_print.h"
#include "app/common/service_slot.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <algorithm>

namespace brisel {

// elevation_ is built from options_, not from the parameter already moved from, so options_ must
// stay declared before it.
System::System(SystemOptions options, SystemHooks hooks)
    : options_(std::move(options)), hooks_(std::move(hooks)), elevation_(options_.elevation) {}

QCoro::Task<std::int64_t> System::init() const { co_return kCoreSystemVersion; }

QCoro::Task<AuthorizeCode> System::authorizeCore() {
    auto checking = hooks_.readiness(true, std::nullopt);
    const HelperServiceReadiness readiness = co_await checking;
    switch (readiness) {
        case HelperServiceReadiness::manifestMissing:
            commonPrint().log(
                QStringLiteral(
                    "Core manifest is missing or invalid; Helper service unavailable, falling back to "
                    "direct Core"),
                LogLevel::warning);
            if (hooks_.reportHelperCorrupt) hooks_.reportHelperCorrupt();
            co_return AuthorizeCode::error;
        case HelperServiceReadiness::ready:
            commonPrint().log(QStringLiteral("helper service is ready"), LogLevel::info);
            co_return AuthorizeCode::none;
        case HelperServiceReadiness::notReady:
            break;
    }
    commonPrint().log(QStringLiteral("helper service is unavailable, requesting elevated installation"),
                      LogLevel::warning);
    auto installing = elevation_.run(options_.helperPath, {QStringLiteral("install")});
    const ElevationResult installed = co_await installing;
    if (installed.outcome != ElevationOutcome::ran) {
        if (!installed.output.isEmpty()) commonPrint().log(installed.output, LogLevel::warning);
        commonPrint().log(QStringLiteral("failed to launch elevated helper installation"), LogLevel::error);
        co_return AuthorizeCode::error;
    }
    // A failing exit status is logged but does not end the attempt: whether the helper answers
    // below decides the result.
    if (installed.exitStatus != 0) {
        commonPrint().log(QStringLiteral("helper installation ended with status %1: %2")
                              .arg(installed.exitStatus.value_or(-1))
                              .arg(installed.output),
                          LogLevel::error);
    }
    auto waiting = waitForHelperService();
    if (co_await waiting) {
        commonPrint().log(QStringLiteral("helper service installation completed"), LogLevel::info);
        co_return AuthorizeCode::success;
    }
    commonPrint().log(QStringLiteral("helper service did not become ready after installation"),
                      LogLevel::error);
    co_return AuthorizeCode::error;
}

QCoro::Task<bool> System::waitForHelperService() {
    using std::chrono::milliseconds;
    QElapsedTimer clock;
    clock.start();
    const auto remaining = [&] { return options_.readyBudget - milliseconds(clock.elapsed()); };
    for (int probe = 1;; ++probe) {
        const milliseconds left = remaining();
        if (left <= milliseconds::zero()) co_return false;
        // The time left bounds the probe. With the default 6000 ms and probes of 1500 ms, they
        // start at 0, 2500 and 5000 ms, and the third may take 1000 ms.
        auto probing = hooks_.readiness(false, left);
        if (co_await probing == HelperServiceReadiness::ready) co_return true;
        const milliseconds after = remaining();
        // Tested before the pause, so the last permitted probe is not followed by a useless sleep.
        if (after <= milliseconds::zero() || probe >= options_.probes) co_return false;
        co_await QCoro::sleepFor(std::min(options_.probePause, after));
    }
}

System& appSystem() { return ServiceSlot<System>::require("appSystem()"); }

}  // namespace brisel
