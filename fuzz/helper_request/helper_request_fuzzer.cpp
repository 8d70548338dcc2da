// The helper service's request handling: raw bytes from a connection go
// through the HTTP parser the service uses, with its body limit, and the
// request it reads (as the service's session reads it) is routed; every reply is a whole HTTP status with a
// body of the declared kind. Core work is done against a program folder without a core, so no process ever
// starts. The body and query readers are also fed the raw bytes directly.

#include "fuzz/fuzz_support.h"
#include "helper/installation.h"
#include "helper/log_ring.h"
#include "helper/managed_core.h"
#include "helper/router.h"
#include "helper/wire.h"

#include <boost/beast/http.hpp>

#include <memory>

namespace {

namespace http = boost::beast::http;
using namespace brisel::helper;

constexpr std::size_t kBodyLimit = 64 * 1024;
const std::string kHost = "127.0.0.1:47893";
// The installation secret the seeds carry.
const std::string kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

ManagedCore& core() {
    static ManagedCore instance(
        [] {
            CoreOptions options;
            options.expectedDigest = std::string(64, '0');
            options.programDir = "/nonexistent/brisel-fuzz";
            // No account: no core is ever started.
            return options;
        }(),
        std::make_shared<LogRing>());
    return instance;
}

void checkReply(const Reply& reply) {
    brisel::fuzz::check(reply.status >= 200 && reply.status < 600, "a reply without a valid status");
    brisel::fuzz::check(!reply.contentType.empty(), "a reply without a content type");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = brisel::fuzz::text(data, size);
    (void)parseStartParams(bytes);
    (void)parseStopParams(bytes);
    (void)parsePingQuery(bytes);

    http::request_parser<http::string_body> parser;
    parser.eager(true);
    parser.body_limit(kBodyLimit);
    boost::beast::error_code ec;
    std::size_t used = 0;
    while (used < bytes.size() && !parser.is_done()) {
        const std::size_t n = parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
        if (ec == http::error::need_more) {
            break;
        }
        if (ec) {
            return 0;
        }
        if (n == 0) {
            break;
        }
        used += n;
    }
    if (!parser.is_header_done()) {
        return 0;
    }
    const bool bodyReadable = parser.is_done();
    auto& message = parser.get();
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    if (auto it = message.find(http::field::host); it != message.end()) {
        request.host = std::string(it->value());
    }
    request.hostCount = static_cast<unsigned>(message.count(http::field::host));
    if (auto it = message.find(http::field::content_type); it != message.end()) {
        request.contentType = std::string(it->value());
    }
    if (auto it = message.find(kSecretHeader); it != message.end()) {
        request.secret = std::string(it->value());
    }
    request.secretCount = static_cast<unsigned>(message.count(kSecretHeader));
    request.hasOrigin = message.find(http::field::origin) != message.end();
    request.bodyReadable = bodyReadable;
    if (bodyReadable) {
        request.body = message.body();
    }

    const Router router(core(), kHost, kSecret);
    Route route = router.route(request);
    if (route.immediate) {
        checkReply(*route.immediate);
        return 0;
    }
    brisel::fuzz::check(static_cast<bool>(route.task) && static_cast<bool>(route.taskFailed),
                        "a route without a reply or a task");
    try {
        checkReply(route.task());
    } catch (const std::exception& error) {
        checkReply(route.taskFailed(error.what()));
    }
    return 0;
}
