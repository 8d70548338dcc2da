/*
 * Implements the helper's system services with Linux calls. The core file goes through
 * openCoreFile, sealedCopy, sha256Hex and launchFromHandle in that order, with one descriptor to
 * the sealed memory file serving for both the hash and the exec. Launching forks a child that
 * switches account and executes, while a close-on-exec status pipe tells the parent whether that
 * worked. A detached collector thread then waits for the child and shares its state with
 * LinuxChildProcess. Separately, pipeListenerUid asks the kernel over netlink who listens on a
 * local socket.
 */
#include "helper/platform.h"

#include <linux/capability.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#ifndef MFD_EXEC
// Older system headers lack this flag; sealedCopy copes with kernels that do not know it either.
#define MFD_EXEC 0x0010U
#endif
#ifndef P_PIDFD
// A C library may offer this name as an enumerator, which #ifndef cannot see. The macro then
// replaces it with the same value, and the cast to idtype_t where it is used suits both cases.
#define P_PIDFD 3
#endif

extern char** environ;

namespace brisel::helper {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test, a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

FileHandle::~FileHandle() { reset(); }

// Hands ownership to the caller, who must close the descriptor; the destructor then finds -1 and
// does nothing.
int FileHandle::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileHandle::reset() {
    if (fd_ >= 0) ::close(fd_);
    // Forgetting the number makes a second reset harmless; closing it twice could hit an unrelated
    // descriptor that has since received the same number.
    fd_ = -1;
}

Result<std::filesystem::path> currentExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return Error::fromErrno(errno);
        // readlink cuts a long path silently and adds no NUL. A result that fills the buffer may
        // therefore be cut, so 4096 bytes become 8192 and the call is repeated.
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

Result<FileHandle> openCoreFile(const std::filesystem::path& path) {
    // Non-blocking, so a FIFO in the core's place cannot hold the open up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Error::fromErrno(errno);
    // Owned from here on, so the error returns below close it.
    FileHandle file(fd);
    struct stat info {};
    // Asks about the open descriptor rather than the path, so the file checked is the file
    // returned even if the path is replaced in between.
    if (::fstat(fd, &info) != 0) return Error::fromErrno(errno);
    if (!S_ISREG(info.st_mode)) return Error("Core executable is not a regular file");
    return file;
}

namespace {

FileIdentity identityOf(const struct stat& info) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::int64_t>(info.st_size);
    identity.modifiedSeconds = info.st_mtim.tv_sec;
    identity.modifiedNanoseconds = info.st_mtim.tv_nsec;
    // The content time can be set back by a program, whereas the status time is stamped by the
    // system, so a rewrite that restores the former still shows here.
    identity.changedSeconds = info.st_ctim.tv_sec;
    identity.changedNanoseconds = info.st_ctim.tv_nsec;
    return identity;
}

}  // namespace

Result<FileIdentity> fileIdentity(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Error::fromErrno(errno);
    return identityOf(info);
}

Result<FileIdentity> fileIdentity(const FileHandle& file) {
    struct stat info {};
    if (::fstat(file.native(), &info) != 0) return Error::fromErrno(errno);
    return identityOf(info);
}

bool identityIsSettled(const FileIdentity& identity) {
    // Files are stamped from the coarse real-time clock: a change within
    // its current tick could leave every time stamp as it is.
    timespec now{};
    // Without a clock reading the answer is "not settled", which merely costs the caller its
    // shortcut.
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return false;
    // A status time ahead of the clock, as after the clock was set back, is not settled either.
    // For example, a change at 100 s and 4000000 ns is unsettled while the clock shows that same
    // value, and settled once it shows 100 s and 8000000 ns.
    if (identity.changedSeconds != now.tv_sec) return identity.changedSeconds < now.tv_sec;
    return identity.changedNanoseconds < now.tv_nsec;
}

namespace {

Error tooLarge(std::uint64_t maxSize) {
    return Error("Core executable is larger than " + std::to_string(maxSize) + " bytes");
}

Status writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // write may accept fewer bytes than asked, so the loop moves on by what was taken.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::fromErrno(errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return success();
}

}  // namespace

// Reading begins at the handle's current offset, so the file must be freshly opened, and it is
// left at its end. Permissions and seals follow the writing because the write seal forbids any
// later write, including through the descriptor returned here.
Result<FileHandle> sealedCopy(FileHandle& file, std::uint64_t maxSize) {
    struct stat info {};
    if (::fstat(file.native(), &info) != 0) return Error::fromErrno(errno);
    if (!S_ISREG(info.st_mode)) return Error("Core executable is not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) > maxSize) return tooLarge(maxSize);

    // Newer kernels want executable memory files asked for by name.
    int fd = ::memfd_create("OmbrixCore", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    // Kernels that do not know MFD_EXEC reject it with EINVAL; they make memory files executable
    // without being asked.
    if (fd < 0 && errno == EINVAL) fd = ::memfd_create("OmbrixCore", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return Error::fromErrno(errno);
    FileHandle copy(fd);

    std::vector<char> buffer(64 * 1024);
    std::uint64_t total = 0;
    for (;;) {
        Result<std::size_t> n = readSome(file, buffer.data(), buffer.size());
        if (!n) return n.takeError();
        if (*n == 0) break;
        total += *n;
        // The file may grow while it is read.
        if (total > maxSize) return tooLarge(maxSize);
        if (Status written = writeAll(fd, buffer.data(), *n); !written) return written.takeError();
    }
    // The copy answers to the same people as the file: whoever could not
    // run the file cannot run the copy. Nobody may write it.
    if (::fchown(fd, info.st_uid, info.st_gid) != 0 && errno != EPERM) return Error::fromErrno(errno);
    // The mask drops write permission and the set-user-id and set-group-id bits: 0755 and 04755
    // both become 0555.
    if (::fchmod(fd, info.st_mode & 0555) != 0) return Error::fromErrno(errno);
    // The last of these seals also forbids changing the set of seals itself.
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return Error::fromErrno(errno);
    // Writing left the shared offset at the end; without the rewind, sha256Hex would read nothing
    // and return the digest of empty input.
    if (::lseek(fd, 0, SEEK_SET) != 0) return Error::fromErrno(errno);
    return copy;
}

// A signal arriving during the read just repeats it. size must be above 0, because a zero-length
// read also returns 0, which callers take as the end of the stream.
Result<std::size_t> readSome(FileHandle& file, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(file.native(), buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return Error::fromErrno(errno);
    }
}

// Consumes the handle up to its end, so hashing the same handle again needs a rewind first.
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
        // High half first: the byte 0xA7 becomes "a7", and 32 bytes become 64 digits.
        hex.push_back(kDigits[digest[i] >> 4]);
        hex.push_back(kDigits[digest[i] & 0x0F]);
    }
    return hex;
}

namespace {

// Called by number, so no C library wrapper is needed; the result is -1 when the call fails, which
// selects the process id paths below.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int signalPidfd(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// What the process and its collector thread share.
struct ProcessWatch {
    pid_t pid = -1;
    int pidfd = -1;  // -1 where the system has no process descriptors
    // Set by the collector thread and read by the service's threads without a lock, hence atomic.
    std::atomic<bool> ended{false};

    // Runs when the last owner lets go. The collector is one of the owners, so the descriptor is
    // not closed while it still waits on it.
    ~ProcessWatch() {
        if (pidfd >= 0) ::close(pidfd);
    }

    void signal(int number) const {
        // Once the process has been reaped its id may belong to another process, so nothing is
        // sent any more.
        if (ended) return;
        if (pidfd >= 0)
            (void)signalPidfd(pidfd, number);
        else
            ::kill(pid, number);
    }
};

// Waits for the process's end and collects it at once, so an ended core
// never lingers as a zombie.
void collectEnd(const std::shared_ptr<ProcessWatch>& watch) {
    for (;;) {
        int r;
        if (watch->pidfd >= 0) {
            siginfo_t info{};
            r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(watch->pidfd), &info, WEXITED);
        } else {
            int status = 0;
            r = ::waitpid(watch->pid, &status, 0) == watch->pid ? 0 : -1;
        }
        // Only an interrupted wait is repeated; treating it as the end would report a running core
        // as gone.
        if (r == 0 || errno != EINTR) break;
    }
    watch->ended = true;
}

class LinuxChildProcess final : public ChildProcess {
  public:
    explicit LinuxChildProcess(pid_t pid) : watch_(std::make_shared<ProcessWatch>()) {
        watch_->pid = pid;
        // Opened before the collector starts: an unreaped child keeps its process id, so the
        // descriptor is sure to name this child.
        watch_->pidfd = openPidfd(pid);
        // The thread takes its own share of the watch, so it can go on waiting after this object
        // is destroyed.
        std::thread(collectEnd, watch_).detach();
    }

    ~LinuxChildProcess() override {
        // A record dropped without its end observed: the process does not
        // outlive it; the collector thread reaps it.
        watch_->signal(SIGKILL);
    }

    unsigned processId() const override { return static_cast<unsigned>(watch_->pid); }
    void requestTermination() override { watch_->signal(SIGTERM); }
    void forceTermination() override { watch_->signal(SIGKILL); }
    // Reads the collector's flag, so it does not block and does not fail.
    Result<bool> hasEnded() override { return watch_->ended.load(); }

  private:
    std::shared_ptr<ProcessWatch> watch_;
};

struct ChildSetup {
    // The pointers and descriptors here are borrowed from launchFromHandle, whose locals must stay
    // alive until the fork; the child then works on its own copy of that memory.
    int exeFd = -1;
    int stderrWrite = -1;
    int statusWrite = -1;
    const char* workingDirectory = nullptr;
    char* const* argv = nullptr;
    // The account to switch to, when there is one.
    bool switchAccount = false;
    uid_t uid = 0;
    gid_t gid = 0;
    const gid_t* groups = nullptr;
    std::size_t groupCount = 0;
    int lastCapability = 63;
};

// Becomes the core's account: the user's ids and groups, and of all
// capabilities only kCoreCapabilities, kept across exec as ambient ones.
// Raw system calls: this runs between fork and exec, where the ids of this
// one thread are all that matter.
int enterAccount(const ChildSetup& setup) {
    // Dropping from the bounding set needs a privilege that the change of user takes away, so it
    // comes first. EINVAL means that the kernel has no capability of that number, which leaves
    // nothing to drop.
    for (int cap = 0; cap <= setup.lastCapability; ++cap) {
        if (kCoreCapabilities & (1ull << cap)) continue;
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL) return errno;
    }
    // Groups are changed before the user id, while the process still has the right to change them.
    // The C library's own wrappers would try to bring all threads into line, and in a forked child
    // those threads do not exist.
    if (::syscall(SYS_setgroups, setup.groupCount, setup.groups) != 0) return errno;
    // Without this, going from root to another user id would empty the permitted set, and capset
    // below could not keep the network capabilities.
    if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) return errno;
    if (::syscall(SYS_setresgid, setup.gid, setup.gid, setup.gid) != 0) return errno;
    if (::syscall(SYS_setresuid, setup.uid, setup.uid, setup.uid) != 0) return errno;
    // The change of user has cleared the effective set, so it is filled again here. This header
    // version splits the 64-bit mask over two 32-bit entries: bits 10, 12 and 13 give 0x3400 in
    // the first and 0 in the second.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    const auto low = static_cast<std::uint32_t>(kCoreCapabilities & 0xFFFFFFFFu);
    const auto high = static_cast<std::uint32_t>(kCoreCapabilities >> 32);
    data[0].effective = data[0].permitted = data[0].inheritable = low;
    data[1].effective = data[1].permitted = data[1].inheritable = high;
    if (::syscall(SYS_capset, &header, data) != 0) return errno;
    // A capability can become ambient only when it is both permitted and inheritable, so this
    // follows capset. Ambient capabilities are what an ordinary program file keeps across exec
    // under a user other than root.
    for (int cap = 0; cap < 64; ++cap) {
        if (!(kCoreCapabilities & (1ull << cap))) continue;
        if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, cap, 0, 0) != 0) return errno;
    }
    // From here on, exec ignores set-user-id bits and file capabilities, and children inherit
    // this.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    return 0;
}

// The child side between fork and exec: only async-signal-safe calls.
[[noreturn]] void runChild(const ChildSetup& setup) {
    // Threads of the service block the stop signals; the core starts with a
    // clean mask and default dispositions.
    sigset_t empty;
    sigemptyset(&empty);
    // The signal mask survives exec, so signals blocked here would stay blocked in the core,
    // SIGTERM from requestTermination included.
    sigprocmask(SIG_SETMASK, &empty, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);

    // The first failing step leaves its errno here and the later ones are skipped. The account is
    // switched before chdir, so the folder must be reachable for the user the core runs as.
    int err = 0;
    if (::dup2(setup.stderrWrite, STDERR_FILENO) < 0)
        err = errno;
    else if (setup.switchAccount && (err = enterAccount(setup)) != 0) {
    } else if (::chdir(setup.workingDirectory) < 0)
        err = errno;
    else {
        ::fexecve(setup.exeFd, setup.argv, environ);
        // fexecve returns only on failure. On success its close-on-exec flag closes the status
        // pipe, and the parent reads the end of the stream instead of a number.
        err = errno;
    }
    ssize_t ignored = ::write(setup.statusWrite, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

int lastCapability() {
    std::ifstream in("/proc/sys/kernel/cap_last_cap");
    int last = 63;
    // A missing, unreadable or out-of-range value falls back to 63, the highest bit of the 64-bit
    // mask; enterAccount skips the numbers that the kernel rejects as unknown.
    if (!(in >> last) || last < 0 || last > 63) last = 63;
    return last;
}

}  // namespace

Result<LaunchedProcess> launchFromHandle(FileHandle& executable, const std::filesystem::path& path,
                                         const std::string& argument,
                                         const std::filesystem::path& workingDirectory,
                                         const std::optional<CoreAccount>& account) {
    int errPipe[2];
    // Close-on-exec keeps these descriptors out of the core, and out of programs started by other
    // threads meanwhile. The child's dup2 makes a standard error without that flag.
    if (::pipe2(errPipe, O_CLOEXEC) < 0) return Error::fromErrno(errno);
    FileHandle stderrRead(errPipe[0]);
    FileHandle stderrWrite(errPipe[1]);
    int statusPipe[2];
    if (::pipe2(statusPipe, O_CLOEXEC) < 0) return Error::fromErrno(errno);
    FileHandle statusRead(statusPipe[0]);
    FileHandle statusWrite(statusPipe[1]);

    // Copies, because argv needs writable character pointers; they live to the end of this
    // function and so past the fork.
    std::string program = path.string();
    std::string arg = argument;
    std::string cwd = workingDirectory.string();
    char* argv[] = {program.data(), arg.data(), nullptr};

    // Everything the child needs is made here: it may not allocate.
    std::vector<gid_t> groups;
    ChildSetup setup;
    setup.exeFd = executable.native();
    setup.stderrWrite = stderrWrite.native();
    setup.statusWrite = statusWrite.native();
    setup.workingDirectory = cwd.c_str();
    setup.argv = argv;
    // An unprivileged service (a local run as a user) can only run the core
    // as itself, as it is.
    const bool privileged = ::geteuid() == 0;
    // Root switches whenever an account is given. An unprivileged process with user id 1000 runs
    // account 1000 as it is, but for account 1001 it attempts the switch, so that missing rights
    // come back as a launch error instead of a core running under the wrong user.
    if (account && (privileged || account->uid != ::geteuid())) {
        setup.switchAccount = true;
        setup.uid = static_cast<uid_t>(account->uid);
        setup.gid = static_cast<gid_t>(account->gid);
        groups.assign(account->groups.begin(), account->groups.end());
        setup.groups = groups.data();
        setup.groupCount = groups.size();
        setup.lastCapability = lastCapability();
    }

    const pid_t pid = ::fork();
    if (pid < 0) return Error::fromErrno(errno);
    if (pid == 0) runChild(setup);

    // The parent's write ends must go before the read below: while one stays open here, neither
    // the status pipe nor the core's standard error would reach its end.
    stderrWrite.reset();
    statusWrite.reset();
    int childErr = 0;
    ssize_t n;
    // Waits until the child either executes the program, which reads as 0 bytes, or sends the
    // errno of the step that failed.
    do {
        n = ::read(statusRead.native(), &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        int status = 0;
        // No collector thread exists for a failed launch, so the child is reaped here.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return Error::fromErrno(childErr);
    }
    return LaunchedProcess{std::make_unique<LinuxChildProcess>(pid), std::move(stderrRead)};
}

Result<std::optional<unsigned>> pipeListenerUid(const std::string& pipeName) {
    // The socket a pipe name maps to: the abstract name of a NUL byte
    // followed by the pipe name. The kernel's socket listing names each
    // listener's owner.
    std::string wanted(1, '\0');
    // For the pipe name "abc" this gives four bytes, a NUL and then "abc".
    wanted += pipeName;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return Error::fromErrno(errno);
    FileHandle socket(fd);

    struct {
        nlmsghdr header;
        unix_diag_req request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_UNIX;
    constexpr unsigned kListening = 10;  // TCP_LISTEN
    // The states form a bit mask, so state 10 is asked for as 1024, and sockets that do not listen
    // stay out of the listing.
    message.request.udiag_states = 1u << kListening;
    message.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return Error::fromErrno(errno);

    // Kept apart so that a listener without a named owner can be told from no listener at all.
    std::optional<unsigned> owner;
    bool sawName = false;
    // The headers are read in place, hence the alignment. A listing may span several messages and
    // several receives; the loop runs until the kernel marks its end.
    alignas(nlmsghdr) char buffer[32 * 1024];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::fromErrno(errno);
        }
        if (n == 0) return Error("the socket listing ended early");
        int length = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, length); h = NLMSG_NEXT(h, length)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                // A kernel that does not report owners leaves the name seen but unowned. That is
                // an error, not an empty result, which would mean that nobody listens.
                if (sawName && !owner) return Error("the socket listing does not name owners");
                return owner;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                // The kernel sends the errno negated; a value that is not negative names no cause
                // and becomes EIO.
                return Error::fromErrno(failure->error < 0 ? -failure->error : EIO);
            }
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
            const auto* entry = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
            // What remains after the message header and the fixed part of the entry is the
            // attribute list.
            int attributesLength =
                static_cast<int>(h->nlmsg_len) - static_cast<int>(NLMSG_LENGTH(sizeof *entry));
            bool named = false;
            std::optional<unsigned> uid;
            for (auto* a = reinterpret_cast<rtattr*>(const_cast<unix_diag_msg*>(entry) + 1);
                 RTA_OK(a, attributesLength); a = RTA_NEXT(a, attributesLength)) {
                const auto* data = static_cast<const char*>(RTA_DATA(a));
                // The name is compared by length because it begins with a NUL; a C string
                // comparison would see it as empty.
                const std::size_t size = RTA_PAYLOAD(a);
                if (a->rta_type == UNIX_DIAG_NAME)
                    named = std::string_view(data, size) == wanted;
                else if (a->rta_type == UNIX_DIAG_UID && size >= sizeof(uid_t)) {
                    uid_t value = 0;
                    // Copied out byte by byte, so the value needs no particular alignment in the
                    // buffer.
                    std::memcpy(&value, data, sizeof value);
                    uid = static_cast<unsigned>(value);
                }
            }
            // Decided after the whole attribute list, so name and owner may come in either order.
            if (named) {
                sawName = true;
                if (uid) owner = uid;
            }
        }
    }
}

}  // namespace brisel::helper
