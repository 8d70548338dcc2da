#pragma once

// The one proxy core the service runs for the client: verification, launch,
// termination, and the copy of its standard error into the log ring.

#include "helper/error.h"
#include "helper/log_ring.h"
#include "helper/platform.h"
#include "helper/wire.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace brisel::helper {

inline constexpr std::string_view kCoreFileName = "OmbrixCore";

struct CoreOptions {
    // The expected SHA-256 of the core, 64 lower-case hex digits.
    std::string expectedDigest;
    // Folder holding the core; empty means the folder of the running
    // executable.
    std::filesystem::path programDir;
    std::chrono::milliseconds terminationDeadline{1500};
    std::chrono::milliseconds terminationPoll{20};
    // The installing user's account, under which cores run; without one no
    // core is started.
    std::optional<CoreAccount> account;
    // The largest core file copied and hashed.
    std::uint64_t maxCoreSize = kMaxCoreFileSize;
};

class ManagedCore {
  public:
    ManagedCore(CoreOptions options, std::shared_ptr<LogRing> ring);
    ~ManagedCore();
    ManagedCore(const ManagedCore&) = delete;
    ManagedCore& operator=(const ManagedCore&) = delete;

    Reply ping(std::string_view digest);
    Reply start(const StartParams& params);
    Reply stop(const StopParams& params);
    // The service's last act: ends the core, logging a failure.
    void terminateOnShutdown();

    LogRing& ring() { return *ring_; }

    Result<std::filesystem::path> coreExecutablePath() const;

  private:
    struct Record {
        std::unique_ptr<ChildProcess> process;
        std::string sessionId;
    };

    // Called with slotMutex_ held.
    Status terminateLocked();

    // What the last successful ping found, for the core file as it was
    // then: a ping that finds the file unchanged answers from it.
    struct PingAnswer {
        std::filesystem::path core;
        FileIdentity identity;
        std::string selfPath;
    };

    CoreOptions options_;
    std::shared_ptr<LogRing> ring_;
    std::mutex pingMutex_;
    std::shared_ptr<const PingAnswer> pingAnswer_;
    std::mutex slotMutex_;
    std::optional<Record> slot_;
};

// Reads a core's standard error until it ends and pushes its lines into
// ring. Runs on a thread of its own.
void pumpCoreStderr(FileHandle stream, std::shared_ptr<LogRing> ring);

}  // namespace brisel::helper
