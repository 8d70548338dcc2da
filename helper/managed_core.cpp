/*
 * Runs at most one core at a time and answers requests about it. A start checks the request and
 * the pipe's owner, then, under slotMutex_, ends the previous core, verifies a private copy of the
 * file, launches that copy and records it in slot_; a stop ends the recorded core when the session
 * matches. A detached thread carries the core's standard error into the shared ring. Pings use
 * their own mutex, so they need not wait while a start or stop holds the slot.
 */
#include "helper/managed_core.h"

#include "helper/text.h"

#include <thread>

namespace brisel::helper {

ManagedCore::ManagedCore(CoreOptions options, std::shared_ptr<LogRing> ring)
    : options_(std::move(options)), ring_(std::move(ring)) {}

ManagedCore::~ManagedCore() = default;

Result<std::filesystem::path> ManagedCore::coreExecutablePath() const {
    std::filesystem::path folder = options_.programDir;
    if (folder.empty()) {
        Result<std::filesystem::path> self = currentExecutablePath();
        if (!self) return self.takeError();
        // The parent of "/" is "/" itself, so having a parent path is not enough to prove that
        // there is a folder above.
        if (!self->has_parent_path() || self->parent_path() == *self)
            return Error("helper executable has no parent directory");
        folder = self->parent_path();
    }
    return folder / kCoreFileName;
}

// The length test also refuses an empty digest when expectedDigest is itself empty. After the
// digest matches, a remembered answer is used if the file's identity is unchanged; otherwise the
// core file is opened to show that it can be reached, but its content is not hashed here.
Reply ManagedCore::ping(std::string_view digest) {
    // Exact comparison: a digest in upper case does not match.
    if (digest.size() != 64 || digest != options_.expectedDigest) {
        ring_->push("Helper ping rejected a Core SHA256 mismatch");
        return withProtocolHeader(errorReply(409, "coreSha256Mismatch", "Core SHA256 mismatch"));
    }
    // The core file unchanged since the last ping that reached it: one stat
    // answers. Nothing of a start relies on this.
    std::shared_ptr<const PingAnswer> known;
    {
        // The lock covers just the pointer copy. The stat runs outside it, and the shared pointer
        // keeps this answer alive even if another ping replaces it.
        std::lock_guard lock(pingMutex_);
        known = pingAnswer_;
    }
    if (known) {
        Result<FileIdentity> now = fileIdentity(known->core);
        if (now && *now == known->identity) return textReply(200, known->selfPath);
    }

    auto failure = [this](const Error& error) {
        {
            std::lock_guard lock(pingMutex_);
            pingAnswer_.reset();
        }
        ring_->push("Helper ping failed: " + error.message());
        return textReply(409, error.message());
    };
    Result<std::filesystem::path> core = coreExecutablePath();
    if (!core) return failure(core.error());
    Result<FileHandle> file = openCoreFile(*core);
    if (!file) return failure(file.error());
    Result<FileIdentity> identity = fileIdentity(*file);
    file->reset();
    if (!identity) return failure(identity.error());
    Result<std::filesystem::path> self = currentExecutablePath();
    if (!self) return failure(self.error());
    std::string selfPath = decodeUtf8Lossy(self->string());
    // A file changed within the current clock tick could change again and keep the same identity,
    // so its answer is not remembered; the next ping opens the file again.
    if (identityIsSettled(*identity)) {
        auto answer = std::make_shared<const PingAnswer>(PingAnswer{*core, *identity, selfPath});
        std::lock_guard lock(pingMutex_);
        pingAnswer_ = std::move(answer);
    }
    return textReply(200, std::move(selfPath));
}

Reply ManagedCore::start(const StartParams& params) {
    if (!isPipeAddress(params.address)) return errorReply(400, "invalidRequest", "invalid Core pipe address");
    if (!isSessionId(params.sessionId)) return errorReply(400, "invalidRequest", "invalid Core session ID");
    if (!options_.account) return forbiddenReply("Helper has no installing user");

    // The core talks to whoever serves the pipe: that must be the user the
    // core runs for. Checked before anything changes, so a refused start
    // leaves a running core alone.
    Result<std::optional<unsigned>> pipeOwner = pipeListenerUid(params.address);
    // A failed lookup, a pipe nobody listens on and a listener of another user are all refused
    // alike; the log line carries a reason just for the failed lookup.
    if (!pipeOwner || !*pipeOwner || **pipeOwner != options_.account->uid) {
        ring_->push("Helper refused a Core pipe not served by the installing user" +
                    (pipeOwner ? std::string() : ": " + pipeOwner.error().message()));
        return forbiddenReply("Core pipe is not served by the installing user");
    }

    std::lock_guard lock(slotMutex_);
    // This comes before verification and applies even when the session id is the same, so a start
    // that fails below leaves no core running. It also guarantees that slot_ is empty when the new
    // record is stored.
    if (Status released = terminateLocked(); !released) {
        ring_->push("Helper could not release the managed Core: " + released.error().message());
        return errorReply(500, "coreStopFailed", released.error().message());
    }

    auto verificationFailed = [](const Error& error) {
        return errorReply(409, "coreVerificationFailed", error.message());
    };
    Result<std::filesystem::path> core = coreExecutablePath();
    if (!core) return verificationFailed(core.error());
    if (!core->has_parent_path()) return verificationFailed(Error("Core executable has no parent directory"));
    const std::filesystem::path folder = core->parent_path();

    // The file is read once into a sealed copy; the copy is hashed and the
    // copy runs, so rewriting the file meanwhile changes nothing.
    Result<FileHandle> file = openCoreFile(*core);
    if (!file) return verificationFailed(file.error());
    Result<FileHandle> copy = sealedCopy(*file, options_.maxCoreSize);
    file->reset();
    if (!copy) return verificationFailed(copy.error());
    // Hashing reads the copy from its start to its end, which works because sealedCopy leaves it
    // rewound.
    Result<std::string> digest = sha256Hex(*copy);
    if (!digest) return verificationFailed(digest.error());
    if (*digest != options_.expectedDigest)
        return verificationFailed(Error("Core executable SHA256 mismatch"));

    Result<LaunchedProcess> launched =
        launchFromHandle(*copy, *core, params.address, folder, options_.account);
    if (!launched) {
        ring_->push(launched.error().message());
        return errorReply(500, "processLaunchFailed", launched.error().message());
    }
    // Read now, because the next step moves the process out of launched.
    const unsigned pid = launched->process->processId();
    // The record first: whatever happens next, the core stays managed.
    slot_ = Record{std::move(launched->process), params.sessionId};
    // The thread owns the pipe end and a share of the ring, so it may outlive this object; it
    // finishes when the pipe ends.
    std::thread(pumpCoreStderr, std::move(launched->standardError), ring_).detach();
    return startReply(params.sessionId, pid);
}

// An empty slot answers 200 with notRunning, another session's core is left running with 409, and
// a failed termination keeps the record so that the client can try again.
Reply ManagedCore::stop(const StopParams& params) {
    if (!isSessionId(params.sessionId)) return errorReply(400, "invalidRequest", "invalid Core session ID");
    std::lock_guard lock(slotMutex_);
    if (!slot_) return stopReply(params.sessionId, false, "notRunning", 200);
    if (slot_->sessionId != params.sessionId)
        return stopReply(params.sessionId, false, "sessionMismatch", 409);
    if (Status stopped = terminateLocked(); !stopped) {
        ring_->push("Helper could not stop the managed Core: " + stopped.error().message());
        return errorReply(500, "coreStopFailed", stopped.error().message());
    }
    return stopReply(params.sessionId, true, std::nullopt, 200);
}

void ManagedCore::terminateOnShutdown() {
    std::lock_guard lock(slotMutex_);
    if (Status stopped = terminateLocked(); !stopped)
        ring_->push("Helper could not stop the managed Core on shutdown: " + stopped.error().message());
}

// Asks the core to end and polls until it has. The caller's slotMutex_ stays held meanwhile, so
// other starts and stops wait too: with the defaults, for about 1500 ms in steps of 20 ms. The
// record is dropped just when the end has been seen; on an error it stays for the next attempt.
Status ManagedCore::terminateLocked() {
    if (!slot_) return success();
    ChildProcess& process = *slot_->process;
    process.requestTermination();
    // The steady clock keeps the wait right when the system time is set.
    const auto deadline = std::chrono::steady_clock::now() + options_.terminationDeadline;
    for (;;) {
        Result<bool> ended = process.hasEnded();
        if (!ended) return ended.takeError();
        if (*ended) {
            slot_.reset();
            return success();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // The core ignored the request to end: end it by force so it
            // cannot hold the slot for ever; this attempt still fails, and
            // the next one finds it gone.
            process.forceTermination();
            return Error("Core did not exit after termination");
        }
        std::this_thread::sleep_for(options_.terminationPoll);
    }
}

void pumpCoreStderr(FileHandle stream, std::shared_ptr<LogRing> ring) {
    LineAssembler lines;
    char buffer[8192];
    for (;;) {
        Result<std::size_t> n = readSome(stream, buffer, sizeof buffer);
        // A read error ends the pump just as the end of the stream does.
        if (!n || *n == 0) break;
        for (std::string& line : lines.feed(buffer, *n)) ring->push(std::move(line));
    }
    // A core that dies in the middle of a line still gets that last piece logged.
    for (std::string& line : lines.finish()) ring->push(std::move(line));
}

}  // namespace brisel::helper
