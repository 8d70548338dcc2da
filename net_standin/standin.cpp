/*
 * Builds a loopback copy of the services a client talks to and keeps it running for the lifetime
 * of one Impl. The constructor works in dependency order: the HTTP servers get ports, their
 * addresses go into the fixtures, the fixtures feed the routes, then the resolvers and the WebDAV
 * server start. Handlers whose replies can be disturbed take a snapshot of the shared fault state
 * on each request, so a change posted to the control route shows in the next reply. Resolvers hold
 * their own fault setting, which control() pushes to them. The destructor takes the servers down
 * before the node listeners and the temporary folder.
 */
#include "net_standin/standin.h"

#include "net_standin/account_backend.h"
#include "net_standin/dns_responder.h"
#include "net_standin/fixtures.h"
#include "net_standin/http_server.h"
#include "net_standin/reply_cipher.h"
#include "net_standin/subscription.h"
#include "net_standin/webdav_server.h"

#include <stdlib.h>

#include <array>
#include <optional>
#include <system_error>
#include <vector>

namespace net_standin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kControlPath = "/_standin/control";
constexpr const char* kPublicPath = "/api/v2/public";

// A name with no entry gives 0, which leaves the choice of port to the system; startResolvers also
// reads 0 as having no fixed first port.
std::uint16_t portOf(const StandinOptions& options, const std::string& name) {
    const auto found = options.ports.find(name);
    return found == options.ports.end() ? 0 : found->second;
}

// A fresh folder below the temporary folder.
fs::path temporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "brisel-standin-dav-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw StandinError("cannot make a temporary WebDAV folder");
    }
    return pattern;
}

}  // namespace

// Members are initialised in the order they are declared, whatever the initialiser list says:
// options has to stay ahead of the four servers, because their ports are read from it.
struct Standin::Impl {
    StandinOptions options;
    // Shared by the handlers: the control route changes it through apply(), and the list, probe,
    // outside and subscription replies read it through get().
    Faults faults;
    HttpServer backend;
    HttpServer mirror;
    HttpServer lists;
    HttpServer outside;
    Places places;
    Json publicInfo;
    Json release;
    Json ip;
    // Dumped once and used twice, as the body of the bootstrap lists and, in base64, as the
    // payload of the TXT records, so both ways of discovery name the same addresses.
    std::string bootstrapDocument;
    std::vector<std::unique_ptr<DnsResponder>> resolvers;
    fs::path webdavRoot;
    // True only when temporaryFolder made the folder. The destructor deletes webdavRoot only then,
    // so a folder named in the options keeps its files.
    bool ownWebdavRoot = false;
    std::unique_ptr<WebDavServer> webdav;
    std::unique_ptr<AccountBackend> account;
    // NodeListeners opens its ports from this document and each subscription is written from it.
    // Both have to see the same node names, because a port is looked up by name.
    Json catalogue;
    std::unique_ptr<NodeListeners> nodes;

    // portOf is given the member options and not the parameter, which has already been moved from
    // when the servers are made.
    explicit Impl(StandinOptions given)
        : options(std::move(given)),
          backend(portOf(options, "backend")),
          mirror(portOf(options, "mirror")),
          lists(portOf(options, "lists")),
          outside(portOf(options, "outside")) {
        // The WebDAV server does not exist yet, so startWebdav repeats these settings for it with
        // a body limit of its own.
        for (auto* server : {&backend, &mirror, &lists, &outside}) {
            server->setRecording(false);
            server->setBodyLimit(kMaxRequestBody);
            bound(*server);
        }
        // Has to come before account is made, since the key is passed to it there. The command
        // line refuses an empty key, so this serves callers that leave the field blank.
        if (options.replyKey.empty()) {
            options.replyKey = std::string(kDevelopmentReplyKey);
        }
        // With ports chosen by the system, the addresses are known only once the servers exist.
        // Every fixture load below is given places, so it has to be filled first.
        places = {
            {"backend", backend.baseUrl()}, {"mirror", mirror.baseUrl()}, {"outside", outside.baseUrl()}};
        publicInfo = loadFixture(options.dataDir, "public.json", places);
        release = loadFixture(options.dataDir, "release.json", places);
        ip = loadFixture(options.dataDir, "ip.json", places);
        bootstrapDocument = Json{{"base_url", {backend.baseUrl(), mirror.baseUrl()}}}.dump();

        account = std::make_unique<AccountBackend>(options.dataDir, places, options.replyKey, faults);
        mountLists();
        mountProbe(backend, 0);
        mountProbe(mirror, 1);
        account->mount(backend);
        account->mount(mirror);
        catalogue = loadFixture(options.dataDir, "nodes.json", places);
        nodes = std::make_unique<NodeListeners>(catalogue);
        // Runs once for each subscription request, so the fault and the clock are current each
        // time. It reaches catalogue and nodes through this, which is why nodes is made first and
        // has to outlive the servers.
        account->setSubscriptionMaker(
            [this](const Account& owner, std::chrono::system_clock::time_point realExpire) {
                SubscriptionFacts facts;
                facts.realExpire = realExpire;
                // Taken once for each reply, so the expiry test and the count of days left in one
                // document work from the same moment.
                facts.realNow = std::chrono::system_clock::now();
                facts.placeholder = faults.get().subscription == "placeholder";
                facts.testUrl = outside.baseUrl() + "/generate_204";
                return subscriptionReply(catalogue, *nodes, owner, facts);
            });
        mountOutside();
        startResolvers();
        startWebdav();
        // Without testControl the route is not mounted, and announcement() leaves out the control
        // address under the same condition.
        if (options.testControl) {
            backend.route("*", kControlPath, [this](const Request& request) { return control(request); });
        }
    }

    ~Impl() {
        // Servers first, so no handler runs while the rest goes.
        webdav.reset();
        resolvers.clear();
        for (auto* server : {&backend, &mirror, &lists, &outside}) {
            server->stop();
        }
        // The subscription maker dereferences nodes, so it goes only after the servers that can
        // call it have stopped. The folder is removed last, when the WebDAV server writing to it
        // is gone.
        nodes.reset();
        if (ownWebdavRoot) {
            // The overload with an error code reports failure without throwing; an exception
            // leaving a destructor would end the process.
            std::error_code ignored;
            fs::remove_all(webdavRoot, ignored);
        }
    }

    // Addresses count from 1 and the code from 0, so index 0 is /l1/urls.json. mountLists builds
    // the same path on its own, and the two have to change together.
    std::string listAddress(std::size_t index) const {
        return lists.baseUrl() + "/l" + std::to_string(index + 1) + "/urls.json";
    }

    void mountLists() {
        for (std::size_t index = 0; index < kBootstrapListCount; ++index) {
            // index is captured by value, so each route keeps its own number and reads its own
            // entry of state.lists after the loop has ended.
            lists.route("GET", "/l" + std::to_string(index + 1) + "/urls.json",
                        [this, index](const Request&) { return listReply(index); });
        }
    }

    // Each list has its own mode, so one can fail while the others answer. A mode that matches
    // none of the tests gets the true document from the last line.
    Reply listReply(std::size_t index) const {
        // mode below refers into this local copy, so a control request arriving meanwhile cannot
        // change the mode halfway through a reply.
        const FaultState state = faults.get();
        const std::string& mode = state.lists[index];
        const std::string base = backend.baseUrl();
        if (mode == "slow") return Reply::json(200, bootstrapDocument).after(state.listDelay);
        if (mode == "dead") return Reply::dropped();
        if (mode == "silent") return Reply::silence();
        if (mode == "status-500") return Reply::text(500, "internal error");
        if (mode == "endless" || mode == "trickle" || mode == "endless-500") {
            // A document that never ends: 8 KiB a millisecond, or one byte every 50 ms.
            const bool trickle = mode == "trickle";
            // Leading spaces are legal JSON whitespace, so a parser that reads as it receives
            // finds no error to stop at, and the client's own size or time limit has to end the
            // transfer. At 8 KiB a millisecond, 1 MiB takes 128 slices, or about 128 ms; the
            // trickle sends about 20 bytes a second. endless-500 differs from endless only in its
            // status.
            Reply reply = Reply::json(mode == "endless-500" ? 500 : 200,
                                      trickle ? std::string("{") : std::string(8 * 1024, ' '));
            reply.chunkSize = trickle ? 1 : 8 * 1024;
            reply.sliceDelay = std::chrono::milliseconds(trickle ? 50 : 1);
            reply.endless = true;
            return reply;
        }
        if (mode == "not-json")
            return Reply::text(200, "<html><body>bucket listing</body></html>", "text/html");
        // The address with the other scheme comes first, so a client that takes the first entry
        // without looking fails, while one that filters by scheme still finds the backend.
        if (mode == "mixed-schemes") {
            return jsonReply(200, Json{{"base_url", {"ftp://127.0.0.1:21/brisel", base}}});
        }
        if (mode == "empty") return jsonReply(200, Json{{"base_url", Json::array()}});
        // Here base_url is a bare string, not an array of strings, so the document parses but has
        // the wrong structure.
        if (mode == "text") return jsonReply(200, Json{{"base_url", base}});
        if (mode == "insecure") {
            return jsonReply(200, Json{{"base_url", {"http://backend.brisel-standin.test", base}}});
        }
        return Reply::json(200, bootstrapDocument);
    }

    // The public information, which is also the discovery probe.
    void mountProbe(HttpServer& server, std::size_t which) {
        server.route("GET", kPublicPath, [this, which](const Request&) { return probeReply(which); });
        // The target of the redirect mode. It does not look at the probe mode, so a client that
        // follows the redirect gets the document and does not loop.
        server.route("GET", std::string(kPublicPath) + "/moved",
                     [this](const Request&) { return jsonReply(200, published(faults.get())); });
    }

    // The public information with the newest release the faults name.
    Json published(const FaultState& state) const {
        // Changes a copy, so publicInfo keeps the fixture's version for when no release is named.
        // The contains test matters because indexing a missing key would add a release object to
        // the reply.
        Json info = publicInfo;
        if (state.releaseVersion && info.contains("release"))
            info["release"]["version"] = *state.releaseVersion;
        return info;
    }

    // which is 0 for the backend and 1 for the mirror, as mounted in the constructor, so either
    // can fail alone. An unmatched mode gets the normal reply.
    Reply probeReply(std::size_t which) const {
        const FaultState state = faults.get();
        const std::string& mode = state.probes[which];
        if (mode == "slow") return jsonReply(200, published(state)).after(state.probeDelay);
        if (mode == "dead") return Reply::dropped();
        if (mode == "silent") return Reply::silence();
        if (mode == "status-204") return Reply::text(204, "");
        if (mode == "redirect") {
            // The location is a path without a host, so the client stays on the server it asked,
            // be it the backend or the mirror.
            return Reply::text(302, "").withHeader("Location", std::string(kPublicPath) + "/moved");
        }
        if (mode == "bad-email-verify") {
            // The field becomes the text "true" and not the boolean, in a document that still
            // parses, so only a client that checks types notices.
            Json info = published(state);
            info["email_verify"] = "true";
            return jsonReply(200, info);
        }
        if (mode == "not-json") return Reply::text(200, "<html><body>maintenance</body></html>", "text/html");
        return jsonReply(200, published(state));
    }

    void mountOutside() {
        // announcement() walks the same fixture list, so each announced lookup address has a route
        // here. The shape is copied into the handler, which outlives the loop.
        for (const auto& service : ip["services"]) {
            const std::string shape = service["shape"];
            outside.route("GET", service["path"].get<std::string>(), [this, shape](const Request&) {
                return outsideReply(jsonReply(200, ipReply(shape)));
            });
        }
        // Not wrapped in outsideReply, so the outside fault leaves this check, which subscriptions
        // name as their test address, answering. The pages and downloads below are not wrapped
        // either; only the address lookups and the release feed are.
        outside.route("GET", "/generate_204", [](const Request&) { return Reply::text(204, ""); });
        outside.route("GET", "/releases/latest",
                      [this](const Request&) { return outsideReply(jsonReply(200, release)); });
        outside.route("GET", "/releases*", [](const Request&) {
            return Reply::text(
                200,
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>BriselVPN releases</title>"
                "</head><body><h1>BriselVPN 1.2.0</h1></body></html>",
                "text/html; charset=utf-8");
        });
        outside.route("GET", "/support", [](const Request&) {
            return Reply::text(200,
                               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>客服</title></head>"
                               "<body><p>在线客服：工作日 9:00-21:00</p></body></html>",
                               "text/html; charset=utf-8");
        });
        outside.route("GET", "/downloads/*", [](const Request&) {
            return Reply::text(200, std::string("PK\x05\x06", 4) + std::string(18, '\0'), "application/zip");
        });
        // The image is decoded once, at the first request. base64Decode gives none for malformed
        // text, so the constant has to stay valid, padded base64 to be dereferenced.
        outside.route("GET", "/images/*", [](const Request&) {
            // A 1x1 transparent PNG.
            static const std::string png = *base64Decode(
                "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJg"
                "gg==");
            return Reply::text(200, png, "image/png");
        });
        // An unmatched path gets status 200 and a page, not 404, so a mistyped address on this
        // server looks like a success.
        outside.fallback([](const Request&) {
            return Reply::text(
                200,
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>BriselVPN</title></head>"
                "<body><p>BriselVPN</p></body></html>",
                "text/html; charset=utf-8");
        });
    }

    // The same address and country under the field names of different services. The code is in cc,
    // countryCode, country or country_code; note that country holds the code in the "country"
    // shape but the name in "cc" and "query". An unrecognised shape gets the last form.
    Json ipReply(const std::string& shape) const {
        const std::string address = ip["address"];
        const std::string country = ip["countryCode"];
        if (shape == "cc") return Json{{"ip", address}, {"country", "Japan"}, {"cc", country}};
        if (shape == "query") {
            return Json{
                {"status", "success"}, {"country", "Japan"}, {"countryCode", country}, {"query", address}};
        }
        if (shape == "country") return Json{{"ip", address}, {"country", country}};
        return Json{{"ip", address}, {"country_code", country}, {"country_name", "Japan"}};
    }

    // The reply is already built when the fault is looked up; "dead" discards it. The delay is
    // fixed at 15 seconds, while the lists and probes take theirs from the fault state.
    Reply outsideReply(Reply reply) const {
        const FaultState state = faults.get();
        if (state.outside == "slow") return reply.after(std::chrono::seconds(15));
        if (state.outside == "dead") return Reply::dropped();
        return reply;
    }

    static std::string forgedDocument() {
        // Has the structure of the true bootstrap document but names another host, so a client
        // that accepts this answer gives itself away by the address it tries.
        return base64Encode(Json{{"base_url", {"http://foreign-sender.brisel-standin.test"}}}.dump());
    }

    void startResolvers() {
        const std::uint16_t first = portOf(options, "dns");
        for (std::size_t i = 0; i < kResolverCount; ++i) {
            // A first port of 0 lets the system choose each one; otherwise they are consecutive,
            // so 5300 gives the resolver at index 3 port 5303. The first port has to leave room
            // for the rest, which is why the command line accepts at most 65532 for dns.
            const auto port = first == 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(first + i);
            auto resolver =
                std::make_unique<DnsResponder>(options.dnsName, base64Encode(bootstrapDocument), port);
            resolver->setPayload(base64Encode(bootstrapDocument), forgedDocument());
            resolvers.push_back(std::move(resolver));
        }
    }

    void startWebdav() {
        webdavRoot = options.webdavRoot;
        if (webdavRoot.empty()) {
            webdavRoot = temporaryFolder();
            ownWebdavRoot = true;
        } else {
            // A folder that already exists is no error here. The error code form lets a failure be
            // reported as a StandinError that names the folder.
            std::error_code ec;
            fs::create_directories(webdavRoot, ec);
            if (ec) {
                throw StandinError("cannot make the WebDAV folder " + webdavRoot.string() + ": " +
                                   ec.message());
            }
        }
        webdav = std::make_unique<WebDavServer>(webdavRoot, portOf(options, "webdav"));
        // The constructor's loop did not cover this server, so its settings are made here. The
        // body limit of 256 shifted left by 20 is 268,435,456 bytes, or 256 MiB.
        webdav->http().setRecording(false);
        // Room for a backup archive, and no more.
        webdav->http().setBodyLimit(std::uint64_t{256} << 20);
        bound(webdav->http());
        webdav->setCredentials(options.webdavUser, options.webdavPassword,
                               WebDavServer::Auth::basicAndDigest);
    }

    void bound(HttpServer& server) const {
        server.setConnectionLimit(options.connectionLimit);
        server.setRequestTimeLimit(options.requestTimeLimit);
    }

    // Starts from the faults in force and adds what the servers have counted, so a test can
    // compare what it set with what the client did. The entries of dnsQueries are in resolver
    // order, as in the announcement.
    Json controlState() const {
        Json out = faults.describe();
        Json counts = Json::array();
        for (const auto& resolver : resolvers) {
            const auto seen = resolver->counts();
            counts.push_back(
                {{"udp", seen.udpQueries}, {"tcp", seen.tcpQueries}, {"forged", seen.forgedSent}});
        }
        out["dnsQueries"] = std::move(counts);
        out["receivedForms"] = account->receivedForms();
        Json connections = Json::object();
        const std::pair<const char*, const HttpServer*> servers[] = {{"backend", &backend},
                                                                     {"mirror", &mirror},
                                                                     {"lists", &lists},
                                                                     {"outside", &outside},
                                                                     {"webdav", &webdav->http()}};
        for (const auto& [name, server] : servers) {
            connections[name] = {{"accepted", server->connectionCount()},
                                 {"open", server->openConnectionCount()}};
        }
        out["connections"] = std::move(connections);
        return out;
    }

    // The route is mounted for every method, so the choice is made here: GET only reads, POST
    // applies the body and answers with the resulting state, and the others get 405.
    Reply control(const Request& request) {
        if (request.method == "GET") {
            return jsonReply(200, controlState());
        }
        if (request.method != "POST") {
            return Reply::text(405, "method not allowed").withHeader("Allow", "GET, POST");
        }
        try {
            // An empty body is read as an empty object. A parse failure comes back as a discarded
            // value, not an exception, so it has to be tested before the body is used.
            const Json body = parseRequestJson(request.body.empty() ? std::string("{}") : request.body);
            if (body.is_discarded()) {
                return jsonReply(400, Json{{"error", "the body is not JSON or nests too deeply"}});
            }
            // Tested before faults.apply, so an unknown form is refused before other settings in
            // the same body take effect. A value that is not a string skips this test and goes on
            // to apply.
            if (body.is_object() && body.contains("inviteForm") && body["inviteForm"].is_string() &&
                !account->knowsInviteForm(body["inviteForm"].get<std::string>())) {
                throw ControlError("\"inviteForm\": unknown form \"" + body["inviteForm"].get<std::string>() +
                                   "\"");
            }
            const auto actions = faults.apply(body);
            // apply only reports these two requests; the account carries them out here. When both
            // are asked for, the reset comes first.
            if (actions.reset) {
                account->reset();
            }
            if (actions.expireSessions) {
                account->expireSessions();
            }
        } catch (const Json::exception& error) {
            return jsonReply(400, Json{{"error", std::string("the body is not JSON: ") + error.what()}});
        } catch (const ControlError& error) {
            return jsonReply(400, Json{{"error", error.what()}});
        }
        // The HTTP handlers fetch the fault state themselves, but a resolver keeps what it was
        // last given, so each change is pushed. Entry i of state.dns belongs to resolver i.
        const FaultState state = faults.get();
        for (std::size_t i = 0; i < resolvers.size(); ++i) {
            resolvers[i]->setFault(state.dns[i]);
        }
        return jsonReply(200, controlState());
    }

    // writeEndpoints in the main program reads ipLookup, releaseFeed, releasePage, bootstrapLists
    // and dns from this document with at(), which throws on a missing key, so renaming one means
    // changing both places.
    Json announcement() const {
        Json out = Json::object();
        out["program"] = "BriselNetStandin";
        out["backend"] = backend.baseUrl();
        out["mirror"] = mirror.baseUrl();
        out["outside"] = outside.baseUrl();
        Json listAddresses = Json::array();
        for (std::size_t i = 0; i < kBootstrapListCount; ++i) listAddresses.push_back(listAddress(i));
        out["bootstrapLists"] = std::move(listAddresses);
        Json dnsResolvers = Json::array();
        for (const auto& resolver : resolvers) {
            dnsResolvers.push_back({{"address", "127.0.0.1"}, {"port", resolver->port()}});
        }
        out["dns"] = {{"name", options.dnsName}, {"resolvers", std::move(dnsResolvers)}};
        Json services = Json::array();
        for (const auto& service : ip["services"]) {
            services.push_back({{"url", outside.baseUrl() + service["path"].get<std::string>()},
                                {"shape", service["shape"]}});
        }
        out["ipLookup"] = std::move(services);
        out["releaseFeed"] = outside.baseUrl() + "/releases/latest";
        out["releasePage"] = outside.baseUrl() + "/releases";
        out["webdav"] = {{"url", webdav->baseUrl()},
                         {"user", options.webdavUser},
                         {"password", options.webdavPassword},
                         {"root", webdavRoot.string()}};
        out["nodes"] = nodes->describe();
        if (options.testControl) {
            out["control"] = backend.baseUrl() + kControlPath;
        }
        return out;
    }
};

Standin::Standin(StandinOptions options) {
    // StandinError is itself a std::exception, so its handler has to come first to let it pass
    // unchanged. Other exceptions of that family, such as a JSON error from a fixture, become a
    // StandinError with the same text.
    try {
        impl_ = std::make_unique<Impl>(std::move(options));
    } catch (const StandinError&) {
        throw;
    } catch (const std::exception& error) {
        throw StandinError(error.what());
    }
}

// Defaulted here and not in the header, because unique_ptr needs the complete Impl to delete it.
Standin::~Standin() = default;

Json Standin::announcement() const { return impl_->announcement(); }

}  // namespace net_standin
