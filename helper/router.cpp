/*
 * Decides in a fixed order what happens to a request: origin and host first, then path, method,
 * secret, and last the query or body. A failed check ends the decision with a finished reply, so
 * the later steps can rely on the earlier ones. The logs are answered on the spot, while ping,
 * start and stop come back as tasks that call the ManagedCore once the caller runs them. Both the
 * Router and these tasks refer to the core without owning it, so it must outlive them.
 */
#include "helper/router.h"

#include "helper/installation.h"
#include "helper/managed_core.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace brisel::helper {

namespace {

enum class Endpoint { ping, start, stop, logs };

struct EndpointRule {
    Endpoint endpoint;
    std::string_view path;
    std::string_view method;
};

// No request path can match two entries, so their order has no effect on the search in route.
constexpr std::array<EndpointRule, 4> kEndpoints{{
    {Endpoint::ping, "/ping", "GET"},
    {Endpoint::start, "/start", "POST"},
    {Endpoint::stop, "/stop", "POST"},
    {Endpoint::logs, "/logs", "GET"},
}};

// The endpoint's one segment, optionally followed by a single slash.
bool pathMatches(std::string_view path, std::string_view endpointPath) {
    if (path == endpointPath) return true;
    // "/ping/" is one character longer than "/ping" and passes; "/ping//" fails on length and
    // "/pings" on its last character.
    return path.size() == endpointPath.size() + 1 && path.substr(0, endpointPath.size()) == endpointPath &&
           path.back() == '/';
}

std::string trim(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

bool isJsonContentType(std::string_view value) {
    // Parameters are cut off first: "Application/JSON; charset=utf-8" becomes "Application/JSON"
    // and matches once lowercased. Without a semicolon, find returns npos and the whole value is
    // kept.
    std::string type = trim(value.substr(0, value.find(';')));
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type == "application/json";
}

Router::Router(ManagedCore& core, std::string expectedHost, std::optional<std::string> secret)
    : core_(core), expectedHost_(std::move(expectedHost)), secret_(std::move(secret)) {}

Route Router::route(const Request& request) const {
    auto immediate = [](Reply reply) { return Route{std::move(reply), {}, {}}; };

    // A web page must never reach this service: browsers name their origin
    // and the host they think they talk to. A second Host could name
    // another one than the first.
    if (request.hasOrigin || request.hostCount != 1 || request.host != expectedHost_)
        return immediate(rejectionReply());

    const std::string_view target = request.target;
    const std::size_t question = target.find('?');
    // For "/ping?a=1" the question mark is at 5, which gives the path "/ping" and the query "a=1".
    // Without one, npos makes this the whole target.
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);

    const auto rule = std::find_if(kEndpoints.begin(), kEndpoints.end(),
                                   [&](const EndpointRule& e) { return pathMatches(path, e.path); });
    // The path is judged before the method, so an unknown path gets the not-found reply whatever
    // its method.
    if (rule == kEndpoints.end()) return immediate(notFoundReply());
    if (request.method != rule->method) return immediate(rejectionReply());

    // Everything but the ping acts for the installing user, who proves it
    // with the installation's secret.
    if (rule->endpoint != Endpoint::ping && (!secret_ || request.secretCount != 1 || !request.secret ||
                                             !secretMatches(*secret_, *request.secret))) {
        // The logged path comes from the endpoint table, so no text sent by the client enters the
        // ring. Two secret headers are refused even when the first one is right.
        core_.ring().pushRefusal("Helper refused " + std::string(rule->path) + ": missing or wrong secret");
        return immediate(forbiddenReply());
    }

    // The tasks capture this reference and not the Router, so they stay valid after route returns
    // and even after the Router is gone.
    ManagedCore& core = core_;
    switch (rule->endpoint) {
        case Endpoint::ping: {
            // The query is parsed while routing, so a bad one is answered without a task.
            std::optional<std::string> digest = parsePingQuery(query);
            if (!digest) return immediate(invalidPingQueryReply());
            return Route{
                std::nullopt, [&core, d = std::move(*digest)] { return core.ping(d); },
                [](const std::string& what) { return textReply(409, "Helper ping task failed: " + what); },
                true};
        }
        case Endpoint::start:
        case Endpoint::stop: {
            // Only JSON is accepted: a browser can send other types, or none,
            // without asking first.
            if (!request.contentType || !isJsonContentType(*request.contentType) || !request.bodyReadable)
                return immediate(rejectionReply());
            if (rule->endpoint == Endpoint::start) {
                // The parsed parameters move into the task, which therefore needs nothing from the
                // request when it runs later.
                std::optional<StartParams> params = parseStartParams(request.body);
                if (!params) return immediate(invalidBodyReply());
                return Route{std::nullopt, [&core, p = std::move(*params)] { return core.start(p); },
                             [](const std::string& what) {
                                 return errorReply(500, "internalError", "Core start task failed: " + what);
                             }};
            }
            std::optional<StopParams> params = parseStopParams(request.body);
            if (!params) return immediate(invalidBodyReply());
            return Route{std::nullopt, [&core, p = std::move(*params)] { return core.stop(p); },
                         [](const std::string& what) {
                             return errorReply(500, "internalError", "Core stop task failed: " + what);
                         }};
        }
        case Endpoint::logs: {
            Reply reply{200, std::string(kTextContentType), core.ring().text()};
            reply.noStore = true;
            return immediate(std::move(reply));
        }
    }
    // Every case above returns; this only covers a value outside the enumeration.
    return immediate(rejectionReply());
}

}  // namespace brisel::helper
