// BriselScriptRunner: runs one overwrite script for the client and ends.
//
//   BriselScriptRunner --memory-limit <bytes>
//
// The request arrives on descriptor 3 and the reply leaves on it (see
// app/common/script/script_wire.h). The process dies with the thread of the
// client that started it; the client also kills it at the run's deadline and
// when its resident memory passes the limit.

#include "app/common/qml/script_engine.h"
#include "app/common/script/script_wire.h"

#include <QCoreApplication>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;
namespace wire = brisel::script_wire;

constexpr int kChannel = 3;

[[noreturn]] void outOfMemory() { ::_exit(wire::kExitOutOfMemory); }

// Address space besides the script's own memory: the libraries, the engine's
// reserved regions and the thread stacks.
constexpr std::uint64_t kAddressSpaceAllowance = std::uint64_t{2} << 30;

// A hard ceiling under the client's watch of resident memory, so that even an
// allocation faster than that watch ends here. Address sanitizer builds reserve
// terabytes of shadow space and run without it; the client's watch still holds.
void limitAddressSpace(std::uint64_t memoryLimit) {
#if !defined(__SANITIZE_ADDRESS__)
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = memoryLimit + kAddressSpaceAllowance;
    ::setrlimit(RLIMIT_AS, &limit);
#else
    (void)memoryLimit;
#endif
}

bool readAll(int fd, std::string& out) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t received = ::read(fd, buffer, sizeof buffer);
        if (received == 0) {
            return true;
        }
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(received));
    }
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::write(fd, data.data(), data.size());
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Never outlive the client.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGPIPE, SIG_IGN);
    std::set_new_handler(outOfMemory);
    std::set_terminate([] {
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::bad_alloc&) {
                outOfMemory();
            } catch (...) {
            }
        }
        std::abort();
    });

    std::uint64_t memoryLimit = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], wire::kMemoryLimitArgument) == 0) {
            memoryLimit = std::strtoull(argv[i + 1], nullptr, 10);
        }
    }
    if (memoryLimit == 0) {
        return wire::kExitBadRequest;
    }
    limitAddressSpace(memoryLimit);

    std::string requestBytes;
    if (!readAll(kChannel, requestBytes)) {
        return wire::kExitBadRequest;
    }
    auto request = wire::decodeRequest(requestBytes);
    if (!request) {
        return wire::kExitBadRequest;
    }
    requestBytes = {};
    Json config = Json::parse(request->configJson, nullptr, false);
    if (config.is_discarded()) {
        return wire::kExitBadRequest;
    }
    request->configJson = {};

    QCoreApplication application(argc, argv);
    Json reply;
    try {
        if (!writeAll(kChannel, std::string_view(&wire::kStartedMarker, 1))) {
            return wire::kExitBadRequest;
        }
        Json result = brisel::evaluateOverwriteScript(request->script, std::move(config),
                                                      std::chrono::milliseconds(request->limitMs));
        reply = Json::object({{"result", std::move(result)}});
    } catch (const std::bad_alloc&) {
        outOfMemory();
    } catch (const brisel::ScriptError& error) {
        reply = Json::object({{"error", error.message()}, {"timedOut", error.timedOut()}});
    }
    std::string text;
    try {
        text = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::bad_alloc&) {
        outOfMemory();
    }
    const bool sent = writeAll(kChannel, text);
    // No clean-up at exit: the reply is out and nothing else is owed.
    ::_exit(sent ? 0 : wire::kExitBadRequest);
}
