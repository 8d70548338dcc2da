#pragma once

// The operating-system services the helper needs for the core: its own path,
// opening, copying and hashing the core file, launching the core from that
// copy under the installing user's account, and ending it.
// platform_linux.cpp implements them for Linux.

#include "helper/error.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brisel::helper {

// The full path of the running executable.
Result<std::filesystem::path> currentExecutablePath();

// An open file or pipe end, closed when dropped.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    bool valid() const { return fd_ >= 0; }
    int native() const { return fd_; }
    int release();
    void reset();

  private:
    int fd_ = -1;
};

// Opens a file for reading. Where the system allows it, other openers may
// only read it while it is open.
Result<FileHandle> openForReading(const std::filesystem::path& path);

// Opens the core file for reading without ever blocking on it: anything but
// a regular file (a FIFO, a device, a folder) fails with
// "Core executable is not a regular file".
Result<FileHandle> openCoreFile(const std::filesystem::path& path);

// What tells one version of a file from another: the file itself (device
// and inode), its size, and the times of its last change of content and of
// status.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at path (links followed, as opening does), with
// one stat.
Result<FileIdentity> fileIdentity(const std::filesystem::path& path);
Result<FileIdentity> fileIdentity(const FileHandle& file);

// Whether a change of the file made from now on is certain to change its
// identity: false while its last status change still lies in the current
// tick of the clock the system stamps files with.
bool identityIsSettled(const FileIdentity& identity);

// The largest core file the service copies and hashes.
inline constexpr std::uint64_t kMaxCoreFileSize = 256ull * 1024 * 1024;

// Reads the open core file once into a memory-backed file with the same
// owner and permissions (write permissions removed), then seals it so that
// nothing can change its content any more. The copy is what gets hashed and
// launched: changing the file on disk afterwards changes nothing. A file
// larger than maxSize fails without being read.
Result<FileHandle> sealedCopy(FileHandle& file, std::uint64_t maxSize = kMaxCoreFileSize);

// SHA-256 of everything readable from file, read in pieces of at most 4096
// bytes, as 64 lower-case hex digits.
Result<std::string> sha256Hex(FileHandle& file);

// Reads up to size bytes; 0 at the end of the stream.
Result<std::size_t> readSome(FileHandle& file, char* buffer, std::size_t size);

// A launched core process. Its end is collected as soon as it happens, so it
// never lingers as a zombie; signals go to this very process even after its
// id has been reused.
class ChildProcess {
  public:
    virtual ~ChildProcess() = default;
    virtual unsigned processId() const = 0;
    // Asks the process to end; failures (as when it has ended) are ignored.
    virtual void requestTermination() = 0;
    // Ends the process without giving it a choice.
    virtual void forceTermination() = 0;
    // Whether the process has ended, without waiting.
    virtual Result<bool> hasEnded() = 0;
};

// The account a core runs under: the installing user, holding no
// capabilities but the network ones TUN needs (see kCoreCapabilities).
struct CoreAccount {
    unsigned uid = 0;
    unsigned gid = 0;
    std::vector<unsigned> groups;  // supplementary groups
    bool operator==(const CoreAccount&) const = default;
};

// CAP_NET_BIND_SERVICE, CAP_NET_ADMIN and CAP_NET_RAW: the capabilities a
// launched core holds (permitted, effective, inheritable and ambient), and
// the only ones left in its bounding set.
inline constexpr std::uint64_t kCoreCapabilities = (1ull << 10) | (1ull << 12) | (1ull << 13);

struct LaunchedProcess {
    std::unique_ptr<ChildProcess> process;
    FileHandle standardError;  // read end of the process's standard error
};

// Launches the program read from executable (an open handle of the file at
// path, so the file that runs is the file behind the handle) with one
// argument, in workingDirectory, with this process's environment, standard
// input and output inherited, standard error a new pipe. With an account
// the program runs as that user with only kCoreCapabilities and cannot gain
// more (no new privileges); without one, or when an unprivileged process
// names its own account, it keeps this process's identity.
Result<LaunchedProcess> launchFromHandle(FileHandle& executable, const std::filesystem::path& path,
                                         const std::string& argument,
                                         const std::filesystem::path& workingDirectory,
                                         const std::optional<CoreAccount>& account = std::nullopt);

// The user id of the process that listens on the local socket a core pipe
// name maps to (see ipc_bridge/native/pipe_wire.h); none when nobody
// listens there.
Result<std::optional<unsigned>> pipeListenerUid(const std::string& pipeName);

}  // namespace brisel::helper
