#pragma once

// The operating-system services the helper needs for the core: its own path,
// opening and hashing the core file, launching the core from the opened file,
// and ending it. platform_linux.cpp implements them for Linux.

#include "helper/error.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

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

// SHA-256 of everything readable from file, read in pieces of at most 4096
// bytes, as 64 lower-case hex digits.
Result<std::string> sha256Hex(FileHandle& file);

// Reads up to size bytes; 0 at the end of the stream.
Result<std::size_t> readSome(FileHandle& file, char* buffer, std::size_t size);

// A launched core process. It stays known to the system until its end has
// been observed through hasEnded(), so its id is never reused before that.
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

struct LaunchedProcess {
    std::unique_ptr<ChildProcess> process;
    FileHandle standardError;  // read end of the process's standard error
};

// Launches the program read from executable (an open handle of the file at
// path, so the file that runs is the file behind the handle) with one
// argument, in workingDirectory, with this process's environment, standard
// input and output inherited, standard error a new pipe.
Result<LaunchedProcess> launchFromHandle(FileHandle& executable, const std::filesystem::path& path,
                                         const std::string& argument,
                                         const std::filesystem::path& workingDirectory);

}  // namespace brisel::helper
