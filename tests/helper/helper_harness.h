#pragma once

// Runs the helper program as a real process on a free loopback port, and
// talks HTTP to it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brisel::helper::test {

// A fresh folder that is removed again when dropped.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The test build of the helper, its test core and manifest.
std::filesystem::path testProgramDir();
// The digest in the test program's manifest.json.
std::string testCoreDigest();

// A folder holding a copy of the test core as OmbrixCore and the manifest.
class CoreFolder : public TempDir {
  public:
    CoreFolder();
    void write(const std::string& name, const std::string& bytes) const;
    std::filesystem::path core() const { return path() / "OmbrixCore"; }
};

struct HttpReply {
    unsigned status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // names in lower case
    std::optional<std::string> header(const std::string& name) const;
};

struct HttpRequest {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    HttpRequest(std::string method, std::string target, std::string body = {}, Headers headers = {},
                bool defaultHost = true, bool withSecret = true)
        : method(std::move(method)),
          target(std::move(target)),
          body(std::move(body)),
          headers(std::move(headers)),
          defaultHost(defaultHost),
          withSecret(withSecret) {}

    std::string method;
    std::string target;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool defaultHost = true;  // adds Host: 127.0.0.1:<port>
    // HelperProcess::request adds the installation's secret header.
    bool withSecret = true;
};

inline constexpr const char* kSecretHeaderName = "x-ombrix-helper-secret";

// A listener on the local socket a core pipe name maps to, so the helper
// finds the pipe served. With a user id it is served by a child process
// running as that user; otherwise by this process.
class PipeListener {
  public:
    explicit PipeListener(const std::string& hex, std::optional<unsigned> uid = std::nullopt);
    ~PipeListener();
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

  private:
    int fd_ = -1;
    pid_t child_ = -1;
    int control_ = -1;
};

// This test process's own pipe (random hex digits), served by this process
// from the first HelperProcess::start on, so parallel tests never share one.
const std::string& defaultPipeHex();
// 32 random hex digits for a pipe of a test's own.
std::string randomPipeHex();

class HelperProcess {
  public:
    struct Options {
        std::filesystem::path executable;
        std::filesystem::path programDir;
        std::vector<std::pair<std::string, std::string>> env;
        std::optional<unsigned short> port;
    };

    // Starts the helper and waits until it reports that it listens. Returns
    // nothing when it ended before that; exitStatus then holds its status.
    // Unless env names BRISEL_HELPER_SECRET_FILE, the helper gets a fresh
    // installation of this process's user; requests carry its secret.
    static std::unique_ptr<HelperProcess> start(const Options& options, int* exitStatus = nullptr);
    ~HelperProcess();

    unsigned short port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& secret() const { return secret_; }
    // The ids of the helper's child processes (its cores).
    std::vector<pid_t> children() const;

    HttpReply request(const HttpRequest& request) const;
    HttpReply get(const std::string& target) const;
    HttpReply postJson(const std::string& target, const std::string& body) const;

    // Sends SIGTERM and returns the exit status.
    int stop();

  private:
    HelperProcess() = default;
    pid_t pid_ = -1;
    unsigned short port_ = 0;
    std::string secret_;
    std::unique_ptr<TempDir> installationDir_;
};

// Sends one request over a new connection.
HttpReply httpRequest(unsigned short port, const HttpRequest& request);

// Runs program with args; returns exit status and what it wrote to stderr.
struct RunResult {
    int exitStatus = -1;
    std::string err;
    std::string out;
};
// env adds to (or replaces in) this process's environment.
RunResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env = {});

// Waits (without a time limit of its own) until check() holds; gives up
// after a generous number of tries so a broken test still ends.
bool eventually(const std::function<bool()>& check);

bool processAlive(pid_t pid);
std::string startBody(const std::string& sessionId, const std::string& hex = defaultPipeHex());
std::string stopBody(const std::string& sessionId);
std::string pipeAddress(const std::string& hex);
// A JSON field of a reply body, "" when missing.
std::string jsonField(const std::string& body, const std::string& key);

// One reply of a load run: status, body and protocol header.
struct PingReply {
    int status = 0;
    std::string body;
    std::string protocol;
};

// Sends `count` pings over one keep-alive connection; returns how many
// replies `isRight` accepts.
int pingOverOneConnection(unsigned short port, const std::string& digest, int count,
                          const std::function<bool(const PingReply&)>& isRight);

// The resident size of a process in KiB, or -1 when it cannot be read.
long residentKiB(pid_t pid);

}  // namespace brisel::helper::test
