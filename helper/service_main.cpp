/*
 * Builds the service's settings from environment variables and runs the service until it is told
 * to stop. The calling thread becomes the control thread and waits for signals, while a second
 * thread reads the installation, runs the hub and reports its states. The two share a shutdown
 * flag, a done flag and an exit code: a stop signal sets the first, and the service thread sets
 * the others as it ends and then wakes the control thread.
 */
#include "helper/service_main.h"

#include "helper/installation.h"
#include "helper/service_control.h"

#include <pthread.h>

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace brisel::helper {

namespace {

// Accepts a number only if it fills the whole text and lies in min to max. For a port, "8080"
// passes; "80x" stops before the end, "70000" exceeds 65535, and "" or " 80" do not parse.
std::optional<long> readNumber(const char* text, long min, long max) {
    long value = 0;
    const char* end = text + std::char_traits<char>::length(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc{} || ptr != end || value < min || value > max) return std::nullopt;
    return value;
}

// Adapts ShutdownFlag to the plain function pointer that serviceControlAnswer takes; flag must
// point to a ShutdownFlag.
void setFlag(void* flag) { static_cast<ShutdownFlag*>(flag)->set(); }

}  // namespace

Result<ServiceSettings> settingsFromEnvironment(std::string expectedDigest) {
    ServiceSettings settings;
    settings.core.expectedDigest = std::move(expectedDigest);
    // An empty variable counts as unset here and in the checks below, so the default stays.
    if (const char* port = std::getenv("BRISEL_HELPER_PORT"); port && *port) {
        auto value = readNumber(port, 0, 65535);
        if (!value) return Error("invalid BRISEL_HELPER_PORT: " + std::string(port));
        settings.hub.port = static_cast<unsigned short>(*value);
    }
    if (const char* dir = std::getenv("BRISEL_HELPER_PROGRAM_DIR"); dir && *dir)
        settings.core.programDir = dir;
    if (const char* timeout = std::getenv("BRISEL_HELPER_READ_TIMEOUT_MS"); timeout && *timeout) {
        // From one millisecond to one hour; 0 is rejected as an error.
        auto value = readNumber(timeout, 1, 3600000);
        if (!value) return Error("invalid BRISEL_HELPER_READ_TIMEOUT_MS: " + std::string(timeout));
        settings.hub.readTimeout = std::chrono::milliseconds(*value);
    }
    if (const char* count = std::getenv("BRISEL_HELPER_MAX_CONNECTIONS"); count && *count) {
        auto value = readNumber(count, 1, 1000000);
        if (!value) return Error("invalid BRISEL_HELPER_MAX_CONNECTIONS: " + std::string(count));
        settings.hub.maxConnections = static_cast<std::size_t>(*value);
    }
    settings.secretFile = secretPathFromEnvironment();
    return settings;
}

int runServiceForeground(const ServiceSettings& settings) {
    // The stop signals are taken by this thread alone, through sigwait; every
    // thread started from here on inherits the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);  // wakes this thread when the service ends
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ShutdownFlag shutdown;
    std::atomic<bool> done{false};
    std::atomic<int> exitCode{0};
    const pthread_t controlThread = pthread_self();

    std::thread service([&] {
        SystemdStatusReporter status;
        // If this report fails, the hub is not started and the exit code is 1.
        if (status.reportStartPending()) {
            auto ring = std::make_shared<LogRing>();
            CoreOptions coreOptions = settings.core;
            HubOptions hubOptions = settings.hub;
            // A missing or unreadable installation does not end the service: the hub still runs,
            // with no secret set from it.
            if (Result<Installation> installation = readInstallation(settings.secretFile)) {
                coreOptions.account = installation->account;
                hubOptions.secret = std::move(installation->secret);
            } else {
                std::string reason;
                for (const std::string& part : installation.error().chain())
                    reason += (reason.empty() ? "" : ": ") + part;
                // Also to standard error (the journal): without a secret
                // nobody may read the ring.
                const std::string line = "Helper has no usable installation secret: " + reason;
                std::cerr << line << std::endl;
                ring->push(line);
            }
            ManagedCore core(std::move(coreOptions), ring);
            // The final report below needs the hub's result, so it comes after runHub returns; the
            // core is destroyed after that report, at the end of this block.
            Status result = runHub(shutdown, status, core, hubOptions);
            exitCode = result ? 0 : 1;
            (void)status.reportStopped(exitCode);
        } else {
            exitCode = 1;
        }
        // done has to be set before the signal is sent. In the other order the control thread
        // could wake, still read false and wait again with no further signal coming.
        done = true;
        pthread_kill(controlThread, SIGUSR1);
    });

    // The control handler: Stop (SIGTERM, SIGINT) sets the flag.
    while (!done) {
        int received = 0;
        // Since the signals are blocked, one that arrives before this call stays pending and is
        // not lost. After a stop signal the loop keeps waiting until the service thread is done.
        if (sigwait(&signals, &received) != 0) continue;
        if (received == SIGTERM || received == SIGINT) (void)serviceControlAnswer(1, &setFlag, &shutdown);
    }
    // The thread uses this function's locals by reference, so it must end before they go out of
    // scope.
    service.join();
    return exitCode;
}

}  // namespace brisel::helper
