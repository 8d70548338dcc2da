/*
 * Drives the helper as a separate process: it prepares an installation secret, an environment and
 * a notify socket, spawns the program, waits for its readiness message and then talks HTTP to its
 * port. HelperProcess::start must come first, since it fills in the process id, port and secret
 * that request, children and stop rely on. It also opens the default pipe that startBody names
 * unless a test passes another. PipeListener and pipeAddress agree on one name for a pipe, which
 * is how the helper can find it served. The remaining functions run a program to its end, poll for
 * a condition, or read process state from /proc.
 */
#include "tests/helper/helper_harness.h"

#include "helper/installation.h"
#include "tests/support/free_port.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace brisel::helper::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string, and
    // it holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "brisel-helper-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps this destructor from throwing when something in the folder
    // cannot be removed.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path testProgramDir() { return HELPER_TEST_PROGRAM_DIR; }

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using ::brisel::test::freePort;

}  // namespace

std::string testCoreDigest() {
    return nlohmann::json::parse(readFile(testProgramDir() / "manifest.json"))
        .at("coreSha256")
        .get<std::string>();
}

// The TempDir base is built first, so path() already names an empty folder and neither copy meets
// an existing file.
CoreFolder::CoreFolder() {
    std::filesystem::copy_file(testProgramDir() / "OmbrixCore", core());
    std::filesystem::copy_file(testProgramDir() / "manifest.json", path() / "manifest.json");
}

void CoreFolder::write(const std::string& name, const std::string& bytes) const {
    // Truncating replaces the whole content, so writing "manifest.json" or "OmbrixCore" swaps out
    // the copy made by the constructor.
    std::ofstream out(path() / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::optional<std::string> HttpReply::header(const std::string& name) const {
    // httpRequest stores names in lower case and this lookup is exact, so "content-type" is found
    // but "Content-Type" is not.
    auto it = headers.find(name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

HttpReply httpRequest(unsigned short port, const HttpRequest& request) {
    // The whole exchange has a deadline, so a helper that never answers
    // fails the request instead of blocking the test.
    constexpr auto kDeadline = std::chrono::seconds(30);
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    http::request<http::string_body> req;
    req.method_string(request.method);
    req.target(request.target);
    req.version(11);
    // Set before the caller's headers, so a Host among them replaces this one. With defaultHost
    // off and no Host given, the request goes out without one.
    if (request.defaultHost) req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    // A name's first value replaces a default; repeated names add fields.
    std::vector<std::string> seen;
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // The first X-A goes through set, which drops an earlier field of that name; a second x-a
        // goes through insert, so both values are sent. Comparing lower-case names makes the two
        // spellings count as one.
        if (std::find(seen.begin(), seen.end(), lower) == seen.end()) {
            req.set(name, value);
            seen.push_back(lower);
        } else {
            req.insert(name, value);
        }
    }
    req.body() = request.body;
    // Adds the Content-Length, which is 0 for a POST without a body. It runs after the caller's
    // headers and overrides a length given there; only a bodiless request with another method
    // keeps its own.
    if (!request.body.empty() || request.method == "POST") req.prepare_payload();
    req.keep_alive(false);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // A reply body over 16 MiB ends the read with an error, which is thrown below.
    parser.body_limit(16 * 1024 * 1024);
    beast::error_code failure;
    // tcp_stream applies its timeout to asynchronous operations only, which is why the exchange is
    // a chain of handlers and not three plain calls. The deadline is set once, so connect, write
    // and read share the 30 seconds.
    stream.expires_after(kDeadline);
    stream.async_connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port),
                         [&](beast::error_code ec) {
                             if (ec) {
                                 failure = ec;
                                 return;
                             }
                             http::async_write(stream, req, [&](beast::error_code ec, std::size_t) {
                                 if (ec) {
                                     failure = ec;
                                     return;
                                 }
                                 http::async_read(stream, buffer, parser,
                                                  [&](beast::error_code ec, std::size_t) { failure = ec; });
                             });
                         });
    // Returns once the chain has ended, either after the read or at the first step that failed.
    // The handlers refer to locals of this function, which stay alive because run() blocks here.
    ioc.run();
    if (failure) throw beast::system_error(failure);
    HttpReply reply;
    auto& res = parser.get();
    reply.status = res.result_int();
    reply.body = res.body();
    for (const auto& field : res) {
        std::string name(field.name_string());
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // A header that occurs more than once in the reply keeps only its last value.
        reply.headers[name] = std::string(field.value());
    }
    // The reply is complete by now, so a peer that has already closed the connection is no
    // failure.
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return reply;
}

namespace {

// Binds and listens on the pipe's local socket; -1 on failure.
int listenOnPipe(const std::string& hex) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The leading zero byte puts the name into Linux's abstract namespace: no file is created, and
    // the name disappears with the last descriptor of the socket.
    const std::string name = std::string(1, '\0') + pipeAddress(hex);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    // In an abstract name every byte within the length counts, so trailing zeros would make a
    // different name. For 32 hex digits the name has 1 + 20 + 32 = 53 bytes, within the 108 of
    // sun_path.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    // Nothing here accepts connections. The kernel completes a connect as soon as it fits in the
    // backlog, which is enough for the pipe to look served.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

PipeListener::PipeListener(const std::string& hex, std::optional<unsigned> uid) {
    if (!uid) {
        fd_ = listenOnPipe(hex);
        if (fd_ < 0) throw std::runtime_error("listen on the pipe");
        return;
    }
    // The child reports over ready whether it listens, and then waits on control until this
    // process closes its end. Close-on-exec matters for control: a program spawned later would
    // otherwise hold a copy of the write end and keep the child waiting.
    int ready[2], control[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(control, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // Only system calls from here: the other user's listener.
        ::close(ready[0]);
        ::close(control[1]);
        char ok = 0;
        // The groups go before the user id, because after setresuid the process no longer has the
        // right to change them. The sequence needs root to begin with. The listening descriptor is
        // not stored; it stays open until the child exits.
        if (::setgroups(0, nullptr) == 0 && ::setresgid(*uid, *uid, *uid) == 0 &&
            ::setresuid(*uid, *uid, *uid) == 0 && listenOnPipe(hex) >= 0)
            ok = 1;
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        char byte;
        // Nobody writes to control, so this read blocks until the write end is closed and then
        // returns 0. That also happens when the test process dies, so the child does not outlive
        // it.
        while (::read(control[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(control[0]);
    child_ = pid;
    control_ = control[1];
    char ok = 0;
    // Blocks until the child has reported, so the pipe is served once the constructor returns. A
    // child that ends without reporting gives n == 0.
    const ssize_t n = ::read(ready[0], &ok, 1);
    ::close(ready[0]);
    if (n != 1 || !ok) throw std::runtime_error("listen on the pipe as another user");
}

PipeListener::~PipeListener() {
    if (fd_ >= 0) ::close(fd_);
    // Closing control_ is what makes the child exit, so it has to come before waitpid, which would
    // otherwise wait forever.
    if (child_ > 0) {
        ::close(control_);
        int status = 0;
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

std::string randomPipeHex() {
    unsigned char bytes[16];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        throw std::runtime_error("getrandom");
    std::string text;
    // Each byte gives two digits, high half first: 0xA7 becomes "a7", and 16 bytes become 32
    // digits.
    for (unsigned char b : bytes) {
        text.push_back("0123456789abcdef"[b >> 4]);
        text.push_back("0123456789abcdef"[b & 0x0F]);
    }
    return text;
}

const std::string& defaultPipeHex() {
    static const std::string hex = randomPipeHex();
    return hex;
}

std::vector<pid_t> HelperProcess::children() const {
    std::vector<pid_t> pids;
    std::error_code ec;
    // Linux lists a child under the thread that created it, so the lists of the helper's threads
    // are joined. For a process that is gone the folder cannot be opened and the result is empty.
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
        std::ifstream in(task.path() / "children");
        pid_t child;
        while (in >> child) pids.push_back(child);
    }
    return pids;
}

std::unique_ptr<HelperProcess> HelperProcess::start(const Options& options, int* exitStatus) {
    // Created by the first start and kept until the test process exits, so helpers started later
    // find the same pipe still served.
    static PipeListener defaultPipe(defaultPipeHex());
    TempDir notifyDir;
    const std::string notifyPath = (notifyDir.path() / "notify").string();
    const int notifyFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, notifyPath.c_str(), sizeof address.sun_path - 1);
    // Bound before the helper is spawned, so its message cannot arrive ahead of the socket. The
    // socket file goes away with notifyDir when start returns, as it is needed only for the wait.
    if (::bind(notifyFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind notify socket");

    auto process = std::unique_ptr<HelperProcess>(new HelperProcess);
    process->port_ = options.port ? *options.port : freePort();

    // The installation: the one the test names, or a fresh one of this
    // process's user.
    std::filesystem::path secretFile;
    // A secret file named by the test is used as it is and nothing is written to it, so a test can
    // present a missing or malformed one. An empty value counts as not named.
    for (const auto& [name, value] : options.env)
        if (name == "BRISEL_HELPER_SECRET_FILE") secretFile = value;
    if (secretFile.empty()) {
        process->installationDir_ = std::make_unique<TempDir>();
        secretFile = process->installationDir_->path() / "secret";
        if (!writeInstallationSecret(secretFile, ::geteuid())) throw std::runtime_error("write the secret");
    }
    // If the file cannot be read as an installation, secret_ stays empty and request() sends no
    // secret header.
    if (Result<Installation> installation = readInstallation(secretFile))
        process->secret_ = installation->secret;

    std::vector<std::string> env;
    // The harness's own variables and the caller's replace inherited ones of
    // the same name (the first of two entries is the one a program sees).
    std::vector<std::string> overridden{"BRISEL_HELPER_PORT", "BRISEL_HELPER_PROGRAM_DIR",
                                        "BRISEL_HELPER_SECRET_FILE", "NOTIFY_SOCKET"};
    for (const auto& [name, value] : options.env) overridden.push_back(name);
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (std::find(overridden.begin(), overridden.end(), name) == overridden.end()) env.push_back(entry);
    }
    // This entry precedes the caller's, so a BRISEL_HELPER_PORT in options.env would lose to it. A
    // test chooses the port through options.port, which also keeps port_ correct.
    env.push_back("BRISEL_HELPER_PORT=" + std::to_string(process->port_));
    // The inherited value was dropped above in either case, so without programDir the helper sees
    // this variable only if options.env sets it.
    if (!options.programDir.empty())
        env.push_back("BRISEL_HELPER_PROGRAM_DIR=" + options.programDir.string());
    env.push_back("NOTIFY_SOCKET=" + notifyPath);
    env.push_back("BRISEL_HELPER_SECRET_FILE=" + secretFile.string());
    for (const auto& [name, value] : options.env)
        if (name != "BRISEL_HELPER_SECRET_FILE") env.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers lead into the strings of env, which must not change from here until the spawn.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = options.executable.string();
    char* argv[] = {exe.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        throw std::runtime_error("spawn helper");
    process->pid_ = pid;

    // Wait for READY=1, or for the process to end first.
    for (;;) {
        pollfd p{notifyFd, POLLIN, 0};
        // Waits in steps of 50 ms, so that the end of the process is noticed too. A datagram
        // without READY=1 is passed over and the wait goes on.
        if (::poll(&p, 1, 50) > 0) {
            char buffer[512];
            const ssize_t n = ::recv(notifyFd, buffer, sizeof buffer, 0);
            if (n > 0 &&
                std::string(buffer, static_cast<std::size_t>(n)).find("READY=1") != std::string::npos)
                break;
            continue;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ::close(notifyFd);
            // The process has been collected, so its id may be given to another one. Clearing pid_
            // keeps the destructor from signalling that id.
            process->pid_ = -1;
            if (exitStatus) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return nullptr;
        }
    }
    ::close(notifyFd);
    return process;
}

HelperProcess::~HelperProcess() {
    if (pid_ > 0) stop();
}

int HelperProcess::stop() {
    // Also covers a second call: the first one clears pid_, so nothing is signalled and the result
    // is -1. A helper killed by a signal gives -1 as well.
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HttpReply HelperProcess::request(const HttpRequest& request) const {
    if (!request.withSecret || secret_.empty()) return httpRequest(port_, request);
    HttpRequest withSecret = request;
    // Appended after the test's own headers. If one of them already has this name, httpRequest
    // sends both fields.
    withSecret.headers.emplace_back(kSecretHeaderName, secret_);
    return httpRequest(port_, withSecret);
}

HttpReply HelperProcess::get(const std::string& target) const { return request({"GET", target, "", {}}); }

HttpReply HelperProcess::postJson(const std::string& target, const std::string& body) const {
    return request({"POST", target, body, {{"Content-Type", "application/json"}}});
}

RunResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env) {
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        // An inherited variable is left out when env names it, so the program sees one entry with
        // the caller's value.
        if (std::none_of(env.begin(), env.end(), [&](const auto& v) { return v.first == name; }))
            entries.push_back(entry);
    }
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    // The parent's write ends are closed right after this. drain sees the end of a pipe only when
    // no writer is left, so with them open it would never return.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) throw std::runtime_error("spawn");
    RunResult result;
    auto drain = [](int fd, std::string& into) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    };
    // Both pipes are emptied at the same time. Read one after the other, a program that fills the
    // second pipe would block on it and never close the first.
    std::thread outReader(drain, outPipe[0], std::ref(result.out));
    drain(errPipe[0], result.err);
    outReader.join();
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool eventually(const std::function<bool()>& check) {
    // Up to 2000 pauses of 10 ms, about 20 seconds plus the time check() takes, with one last try
    // after the final pause.
    for (int i = 0; i < 2000; ++i) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return check();
}

bool processAlive(pid_t pid) {
    // Signal 0 delivers nothing and only asks whether the id can be signalled. A process this user
    // may not signal therefore counts as not alive.
    if (::kill(pid, 0) != 0) return false;
    // A zombie has ended even though its id still answers.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The line reads "42 (name) S ...", and the name may itself contain ")". Searching from the
    // end finds the real closing bracket: in "42 (a) b) Z 1" the state is two characters after the
    // last one.
    const auto close = content.rfind(')');
    return close == std::string::npos || content.size() < close + 3 || content[close + 2] != 'Z';
}

std::string pipeAddress(const std::string& hex) { return "\\\\.\\pipe\\BriselCore_" + hex; }

std::string startBody(const std::string& sessionId, const std::string& hex) {
    // dump() escapes the backslashes of the address, so the helper parses back exactly the text
    // that PipeListener binds.
    return nlohmann::json{{"address", pipeAddress(hex)}, {"sessionId", sessionId}}.dump();
}

std::string stopBody(const std::string& sessionId) { return nlohmann::json{{"sessionId", sessionId}}.dump(); }

std::string jsonField(const std::string& body, const std::string& key) {
    // With exceptions off, a malformed body gives a discarded value, which is not an object, so
    // the result is "".
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object() || !json.contains(key)) return "";
    // Strings come back without quotes and other values as JSON text, so 7 gives "7" and null
    // gives "null".
    return json[key].is_string() ? json[key].get<std::string>() : json[key].dump();
}

int pingOverOneConnection(unsigned short port, const std::string& digest, int count,
                          const std::function<bool(const PingReply&)>& isRight) {
    namespace net = boost::asio;
    namespace beast = boost::beast;
    namespace http = beast::http;
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect({net::ip::make_address_v4("127.0.0.1"), port});
    // Shared by the whole loop, because a read may take in bytes beyond the current reply and the
    // next read has to find them.
    beast::flat_buffer buffer;
    int right = 0;
    for (int i = 0; i < count; ++i) {
        http::request<http::empty_body> req{http::verb::get, "/ping?coreSha256=" + digest, 11};
        req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        // These calls throw on failure, so a connection closed midway ends the run with an
        // exception and not with a lower count.
        http::write(stream, req);
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        const PingReply reply{static_cast<int>(res.result_int()), res.body(),
                              std::string(res["x-ombrix-helper-protocol"])};
        right += isRight(reply) ? 1 : 0;
    }
    return right;
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // From "VmRSS:   5120 kB" the six characters of the label are cut off; stol then skips the
        // blanks and stops before "kB", giving 5120.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace brisel::helper::test
