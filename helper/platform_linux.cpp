#include "helper/platform.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

extern char** environ;

namespace brisel::helper {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

FileHandle::~FileHandle() { reset(); }

int FileHandle::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileHandle::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Result<std::filesystem::path> currentExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return Error::fromErrno(errno);
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
        buffer.resize(buffer.size() * 2);
    }
}

Result<FileHandle> openForReading(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error::fromErrno(errno);
    return FileHandle(fd);
}

Result<std::size_t> readSome(FileHandle& file, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(file.native(), buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return Error::fromErrno(errno);
    }
}

Result<std::string> sha256Hex(FileHandle& file) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return Error("SHA-256 is not available");
    char buffer[4096];
    for (;;) {
        Result<std::size_t> n = readSome(file, buffer, sizeof buffer);
        if (!n) return n.takeError();
        if (*n == 0) break;
        EVP_DigestUpdate(context.get(), buffer, *n);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kDigits[digest[i] >> 4]);
        hex.push_back(kDigits[digest[i] & 0x0F]);
    }
    return hex;
}

namespace {

class LinuxChildProcess final : public ChildProcess {
  public:
    explicit LinuxChildProcess(pid_t pid) : pid_(pid) {}

    ~LinuxChildProcess() override {
        // A record dropped without its end observed: make sure the process
        // does not outlive it unnoticed, and reap it.
        if (!ended_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    unsigned processId() const override { return static_cast<unsigned>(pid_); }

    void requestTermination() override {
        if (!ended_) ::kill(pid_, SIGTERM);
    }

    void forceTermination() override {
        if (!ended_) ::kill(pid_, SIGKILL);
    }

    Result<bool> hasEnded() override {
        if (ended_) return true;
        int status = 0;
        for (;;) {
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                ended_ = true;
                return true;
            }
            if (r == 0) return false;
            if (errno != EINTR) return Error::fromErrno(errno);
        }
    }

  private:
    pid_t pid_;
    bool ended_ = false;
};

// The child side between fork and exec: only async-signal-safe calls.
[[noreturn]] void runChild(int exeFd, int stderrWrite, int statusWrite, const char* workingDirectory,
                           char* const argv[]) {
    // Threads of the service block the stop signals; the core starts with a
    // clean mask and default dispositions.
    sigset_t empty;
    sigemptyset(&empty);
    sigprocmask(SIG_SETMASK, &empty, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);

    int err = 0;
    if (::dup2(stderrWrite, STDERR_FILENO) < 0)
        err = errno;
    else if (::chdir(workingDirectory) < 0)
        err = errno;
    else {
        ::fexecve(exeFd, argv, environ);
        err = errno;
    }
    ssize_t ignored = ::write(statusWrite, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

}  // namespace

Result<LaunchedProcess> launchFromHandle(FileHandle& executable, const std::filesystem::path& path,
                                         const std::string& argument,
                                         const std::filesystem::path& workingDirectory) {
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) < 0) return Error::fromErrno(errno);
    FileHandle stderrRead(errPipe[0]);
    FileHandle stderrWrite(errPipe[1]);
    int statusPipe[2];
    if (::pipe2(statusPipe, O_CLOEXEC) < 0) return Error::fromErrno(errno);
    FileHandle statusRead(statusPipe[0]);
    FileHandle statusWrite(statusPipe[1]);

    std::string program = path.string();
    std::string arg = argument;
    std::string cwd = workingDirectory.string();
    char* argv[] = {program.data(), arg.data(), nullptr};

    const pid_t pid = ::fork();
    if (pid < 0) return Error::fromErrno(errno);
    if (pid == 0)
        runChild(executable.native(), stderrWrite.native(), statusWrite.native(), cwd.c_str(), argv);

    stderrWrite.reset();
    statusWrite.reset();
    int childErr = 0;
    ssize_t n;
    do {
        n = ::read(statusRead.native(), &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return Error::fromErrno(childErr);
    }
    return LaunchedProcess{std::make_unique<LinuxChildProcess>(pid), std::move(stderrRead)};
}

}  // namespace brisel::helper
