/*
 * Writes the proxy subscription of one account and holds open the local ports its nodes point at.
 * NodeListeners opens a port for every catalogue node at construction and runs its accept loop on
 * one thread of its own. subscriptionReply then asks subscriptionYaml for the document, which
 * looks up each node's port by name, and adds headers with traffic, expiry and file name. The
 * listeners speak no proxy protocol: an open node accepts and discards bytes, a closed one refuses
 * the connection. Credentials are derived by hash from the account's token, so they stay the same
 * from one request to the next.
 */
#include "net_standin/subscription.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <openssl/sha.h>

#include <time.h>

#include <array>
#include <cstdio>
#include <thread>
#include <vector>

namespace net_standin {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Lower-case hex of the SHA-256, high half of each byte first, so 0xA7 gives "a7". The result is
// 64 characters long, which the fixed substr offsets below rely on.
std::string hexDigest(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : digest) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// A YAML double-quoted scalar.
std::string quoted(const std::string& text) {
    // Only the quote and the backslash are escaped, so a"b becomes "a\"b". Quoting also keeps
    // commas, colons and braces in a name from ending an entry of the flow mappings it is put
    // into.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string percentEncoded(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Works byte by byte on the UTF-8 text, so a space becomes %20 and 客 becomes %E5%AE%A2. The
    // bytes have to be unsigned: a negative char is not allowed in isalnum and would index before
    // the digits.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string localDate(std::chrono::system_clock::time_point time) {
    // The day in the machine's own time zone, so the same expiry can show a different date
    // elsewhere. localtime_r fills the local buffer, where localtime would share one between
    // threads.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d", &local);
    return text;
}

}  // namespace

// io is declared first and so destroyed last, after the acceptors that use it. The thread has to
// be joined before this object goes, because destroying a joinable std::thread ends the process.
struct NodeListeners::Impl {
    asio::io_context io;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    // Bound and never listening: a connection is refused, and nobody else
    // gets the port while the stand-in runs.
    std::vector<std::unique_ptr<tcp::acceptor>> closed;
    std::thread thread;

    // One accepted connection, read and thrown away without an answer. Nothing else stores it: the
    // pending read holds a shared pointer to it, so it lives until the peer closes or a read
    // fails, and the socket closes with it.
    struct Held : std::enable_shared_from_this<Held> {
        explicit Held(tcp::socket s) : socket(std::move(s)) {}
        tcp::socket socket;
        std::array<char, 4096> scratch{};
        void drain() {
            socket.async_read_some(asio::buffer(scratch),
                                   [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                                       if (!ec) self->drain();
                                   });
        }
    };

    // Keeps one accept pending by starting the next from the handler. The handler holds a
    // reference to the acceptor, which stays valid as the vector grows because each acceptor is
    // allocated on its own. A cancelled accept ends the loop.
    void accept(tcp::acceptor& acceptor) {
        acceptor.async_accept([this, &acceptor](boost::system::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted) return;
            if (!ec) std::make_shared<Held>(std::move(socket))->drain();
            accept(acceptor);
        });
    }
};

NodeListeners::NodeListeners(const Json& catalogue) : impl_(std::make_unique<Impl>()) {
    const auto loopback = asio::ip::make_address_v4("127.0.0.1");
    // Binds to port 0 so that the system picks a free one, then keeps the acceptor without calling
    // listen. Letting it go would free the port for another program.
    auto reserve = [&] {
        auto acceptor = std::make_unique<tcp::acceptor>(impl_->io);
        acceptor->open(tcp::v4());
        acceptor->bind(tcp::endpoint(loopback, 0));
        const auto port = acceptor->local_endpoint().port();
        impl_->closed.push_back(std::move(acceptor));
        return port;
    };
    for (const Json& node : catalogue.at("nodes")) {
        const std::string name = node.at("name");
        // A node counts as open unless the fixture says otherwise. This acceptor constructor
        // opens, binds and listens in one call, so the port is known at once.
        if (node.value("open", true)) {
            auto acceptor = std::make_unique<tcp::acceptor>(impl_->io, tcp::endpoint(loopback, 0));
            ports_[name] = acceptor->local_endpoint().port();
            impl_->accept(*acceptor);
            impl_->acceptors.push_back(std::move(acceptor));
        } else {
            ports_[name] = reserve();
        }
    }
    // One more refused port, for the informational entries and for names the catalogue does not
    // hold.
    closedPort_ = reserve();
    // Started last, when the vectors and the port map are complete, so the handlers need no lock.
    // With no open node, run() has no work and returns at once, and the destructor still joins the
    // thread.
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

NodeListeners::~NodeListeners() {
    // stop() makes run() return although accepts and reads are still pending, so the join does not
    // wait for clients to hang up.
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::uint16_t NodeListeners::port(const std::string& node) const {
    const auto found = ports_.find(node);
    return found == ports_.end() ? closedPort_ : found->second;
}

Json NodeListeners::describe() const {
    Json out = Json::object();
    for (const auto& [name, port] : ports_) out[name] = port;
    return out;
}

// Divides by 1024 until the value is below it or the unit is TB: 1536 gives "1.5KB" and 1073741824
// gives "1.0GB". Whole bytes have no decimals. An account that used more than its total has a
// negative remainder, shown as "0GB".
std::string trafficText(long long bytes) {
    if (bytes <= 0) return "0GB";
    const char* units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (unit < 4 && value >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    char text[64];
    if (unit == 0) {
        std::snprintf(text, sizeof(text), "%lldB", bytes);
    } else {
        std::snprintf(text, sizeof(text), "%.1f%s", value, units[unit]);
    }
    return text;
}

std::string subscriptionYaml(const Json& catalogue, const NodeListeners& listeners, const Account& account,
                             const SubscriptionFacts& facts) {
    // Either condition leaves the node list empty, so the document then has only informational
    // entries. An account with no traffic total counts as drained.
    const bool expired = facts.realNow >= facts.realExpire;
    const bool drained = account.trafficTotal <= 0 || account.trafficUsed >= account.trafficTotal;
    // Whole days, rounded down: 49 hours left gives 2. A past expiry would be negative and is held
    // at 0.
    const long long days = std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::hours>(facts.realExpire - facts.realNow).count() / 24);

    // Informational entries first, as the panel lists them.
    std::vector<std::string> info;
    for (const Json& pattern : catalogue.at("informational")) {
        info.push_back(fillPlaces(
            pattern.get<std::string>(),
            Places{{"remaining", trafficText(account.trafficTotal - account.trafficUsed)},
                   {"resetDays", std::to_string(days % 31)},
                   {"expireDate", expired ? std::string("已过期") : localDate(facts.realExpire)}}));
    }
    std::vector<const Json*> nodes;
    if (!expired && !drained) {
        for (const Json& node : catalogue.at("nodes")) {
            // A node without minClass is open to class 0 and above. In placeholder mode the loop
            // stops after the first node the account may use, so a single node is offered.
            if (node.value("minClass", 0) <= account.classLevel) nodes.push_back(&node);
            if (facts.placeholder && !nodes.empty()) break;
        }
    }

    std::string out;
    out += "# " + catalogue.value("profileName", std::string("BriselVPN")) + " (" + account.username + ")\n";
    out += "mixed-port: 7890\nallow-lan: false\nmode: rule\nlog-level: info\n";
    out += "proxies:\n";
    // Depends only on the token, so a new subToken changes the credentials of every node. The
    // listeners do not check them.
    const std::string secret = hexDigest("standin-node:" + account.subToken);
    for (const auto& name : info) {
        out += "  - {name: " + quoted(name) +
               ", type: ss, server: 127.0.0.1, port: " + std::to_string(listeners.closedPort()) +
               ", cipher: aes-128-gcm, password: \"info\", udp: false}\n";
    }
    for (const Json* node : nodes) {
        const std::string name = node->at("name");
        const std::string type = node->at("type");
        const std::string port = std::to_string(listeners.port(name));
        // A node name may hold spaces or Chinese characters, so the host label is "n" and 8 hex
        // digits of its hash, which is always a valid DNS label.
        const std::string host = "n" + hexDigest(name).substr(0, 8) + ".nodes.brisel-standin.test";
        if (type == "vmess") {
            // Hashes the secret with the node name, so each node of an account has its own id. The
            // digits are cut into the UUID groups of 8, 4, 4, 4 and 12; those at positions 12 and
            // 16 are skipped and replaced by 4 and a, the version and variant marks of a random
            // UUID.
            const std::string id = hexDigest(secret + name);
            const std::string uuid = id.substr(0, 8) + "-" + id.substr(8, 4) + "-4" + id.substr(13, 3) +
                                     "-a" + id.substr(17, 3) + "-" + id.substr(20, 12);
            out += "  - {name: " + quoted(name) + ", type: vmess, server: 127.0.0.1, port: " + port +
                   ", uuid: " + uuid + ", alterId: 0, cipher: auto, tls: true, servername: " + host +
                   ", skip-cert-verify: true, udp: true}\n";
        } else if (type == "trojan") {
            out += "  - {name: " + quoted(name) + ", type: trojan, server: 127.0.0.1, port: " + port +
                   ", password: " + quoted(secret.substr(0, 24)) + ", sni: " + host +
                   ", skip-cert-verify: true, udp: true}\n";
        } else {
            out += "  - {name: " + quoted(name) + ", type: ss, server: 127.0.0.1, port: " + port +
                   ", cipher: aes-128-gcm, password: " + quoted(secret.substr(0, 24)) + ", udp: true}\n";
        }
    }
    const std::string group = account.defaultProxy.empty() ? std::string("Proxy") : account.defaultProxy;
    const std::string autoGroup = catalogue.value("autoGroup", std::string("自动选择"));
    const std::string fallbackGroup = catalogue.value("fallbackGroup", std::string("故障转移"));
    auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (const auto& name : names) text += (text.empty() ? "" : ", ") + quoted(name);
        return "[" + text + "]";
    };
    std::vector<std::string> nodeNames;
    for (const Json* node : nodes) nodeNames.push_back(node->at("name"));
    std::vector<std::string> members;
    // The automatic groups are written further down only when there are nodes, so they may be
    // named as members only then; a member that is not defined would make the configuration
    // invalid.
    if (!nodeNames.empty()) {
        members = {autoGroup, fallbackGroup};
        members.insert(members.end(), nodeNames.begin(), nodeNames.end());
    }
    members.insert(members.end(), info.begin(), info.end());
    // Keeps the selection group usable for an expired or drained account, which has no nodes to
    // offer.
    members.push_back("DIRECT");
    out += "proxy-groups:\n";
    out += "  - {name: " + quoted(group) + ", type: select, proxies: " + list(members) + "}\n";
    if (!nodeNames.empty()) {
        out += "  - {name: " + quoted(autoGroup) + ", type: url-test, url: " + quoted(facts.testUrl) +
               ", interval: 300, tolerance: 50, proxies: " + list(nodeNames) + "}\n";
        out += "  - {name: " + quoted(fallbackGroup) + ", type: fallback, url: " + quoted(facts.testUrl) +
               ", interval: 300, proxies: " + list(nodeNames) + "}\n";
    }
    out += "rules:\n";
    out += "  - DOMAIN-SUFFIX,brisel-standin.test,DIRECT\n";
    out += "  - IP-CIDR,127.0.0.0/8,DIRECT,no-resolve\n";
    out += "  - IP-CIDR,192.168.0.0/16,DIRECT,no-resolve\n";
    out += "  - DOMAIN-KEYWORD,ads,REJECT\n";
    out += "  - MATCH," + group + "\n";
    return out;
}

Reply subscriptionReply(const Json& catalogue, const NodeListeners& listeners, const Account& account,
                        const SubscriptionFacts& facts) {
    // Seconds since the epoch, as the header expects; a time before the epoch is sent as 0.
    const long long expire =
        std::chrono::duration_cast<std::chrono::seconds>(facts.realExpire.time_since_epoch()).count();
    Reply reply =
        Reply::text(200, subscriptionYaml(catalogue, listeners, account, facts), "text/yaml; charset=utf-8");
    reply.withHeader("subscription-userinfo",
                     "upload=" + std::to_string(account.upload) +
                         "; download=" + std::to_string(account.download) +
                         "; total=" + std::to_string(account.trafficTotal) +
                         "; expire=" + std::to_string(std::max<long long>(0, expire)));
    // The filename* form declares UTF-8 and needs the name percent-encoded, which lets a profile
    // name hold characters a plain header value cannot.
    reply.withHeader("content-disposition",
                     "attachment; filename*=UTF-8''" +
                         percentEncoded(catalogue.value("profileName", std::string("BriselVPN"))));
    reply.withHeader("profile-update-interval", std::to_string(catalogue.value("updateIntervalHours", 24)));
    return reply;
}

}  // namespace net_standin
