/*
 * Runs a local proxy that takes SOCKS5 and HTTP on one loopback port and connects straight to the
 * requested target. Each accepted socket becomes a ProxySession, which parses the client's first
 * bytes, connects upstream, sends the success reply if the protocol has one, then copies bytes
 * both ways until either side fails or both have ended. MixedProxy holds a session in pending_
 * until its upstream connects and in tracked_ from then until it closes; closing a tracked one
 * reports its final JSON through the closed hook. Byte counts go to the session and to the owner's
 * totals together. Nothing here locks, so the handlers and the public calls must run one at a
 * time.
 */
#include "core_standin/mixed_proxy.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <cctype>
#include <charconv>
#include <ctime>
#include <random>

namespace ombrix {

using boost::asio::ip::tcp;

namespace {

// Tested before each further read, not after, so a head of exactly 65536 bytes still gets one more
// chunk and can reach 81920 bytes.
constexpr std::size_t kMaxHead = 64 * 1024;

// UTC time as text with milliseconds. Both parts come from a single clock reading, so the
// milliseconds belong to the second printed.
std::string isoNowMillis() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The remainder keeps the part below one second: 1700000000123 ms since the epoch gives 123.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
    std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

// Builds 32 random hex digits with hyphens after the 8th, 12th, 16th and 20th, 36 characters in
// all. It has the look of a UUID, but no version or variant digits are set. The id is the key of
// tracked_ and the handle closeConnection() looks up.
std::string newConnectionId() {
    // Static, so the engine is seeded once and later calls continue the same sequence.
    static std::mt19937_64 random{std::random_device{}()};
    const char* digits = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) {
            id += '-';
        }
        id += digits[random() % 16];
    }
    return id;
}

// ASCII case is ignored because HTTP header names and the URL scheme may come in either case.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast matters: tolower is undefined for negative values other than EOF, and a plain
        // char above 0x7f may be negative.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// "host:port", "[v6]:port" or "host" with a default port.
bool splitHostPort(std::string_view text, std::uint16_t fallback, std::string& host, std::uint16_t& port) {
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        // For "[::1]:80" the bracket closes at index 4, so the host is the 3 characters "::1" and
        // the rest is ":80".
        host = std::string(text.substr(1, close - 1));
        rest = text.substr(close + 1);
    } else {
        // With no colon rfind gives npos, so the host takes the whole text and the rest stays
        // empty, which selects the default port.
        const auto colon = text.rfind(':');
        host = std::string(text.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    }
    // host and port are written before the checks are finished, so after a false return the caller
    // must not use them.
    port = fallback;
    if (!rest.empty()) {
        if (rest.front() != ':') {
            return false;
        }
        unsigned value = 0;
        const auto digits = rest.substr(1);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The digits must be used up and lie in 1 to 65535: "host:", "host:80x", "host:0" and
        // "host:70000" are all refused.
        if (error != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535) {
            return false;
        }
        port = static_cast<std::uint16_t>(value);
    }
    return !host.empty() && port != 0;
}

}  // namespace

// One client connection from its first byte to its close. Each pending asynchronous operation
// holds a shared_ptr to the session, which keeps it alive before it is tracked; so it must be
// created through make_shared, and start() called only after construction.
class ProxySession : public std::enable_shared_from_this<ProxySession> {
  public:
    ProxySession(MixedProxy& owner, tcp::socket client)
        : owner_(owner), client_(std::move(client)), upstream_(owner.io_), resolver_(owner.io_) {}

    void start() { readHead(); }

    // Ends the session from whatever state it is in; later calls do nothing. The flag is set
    // before anything else because closing the sockets completes their pending operations with an
    // error, and those handlers come back here.
    void close() {
        if (closed_) {
            return;
        }
        closed_ = true;
        boost::system::error_code ignored;
        resolver_.cancel();
        client_.close(ignored);
        upstream_.close(ignored);
        // Comes last, once the sockets are shut. It removes the session from the owner's maps, so
        // the shared_ptr passed here also keeps the object alive through the call.
        owner_.finished(shared_from_this());
    }

    const std::string& id() const { return id_; }
    bool isTracked() const { return tracked_; }

    // Uses stored fields rather than the sockets, so it still works after close(), when finished()
    // builds the closing report. Ports go out as strings and byte counts as numbers. The host is
    // empty when the client asked for a literal address.
    Json toJson() const {
        Json metadata = Json::object();
        metadata["uid"] = 0;
        metadata["network"] = "tcp";
        metadata["sourceIP"] = sourceIp_;
        metadata["sourcePort"] = sourcePort_;
        metadata["destinationIP"] = destinationIp_;
        metadata["destinationPort"] = std::to_string(port_);
        metadata["host"] = host_;
        metadata["dnsMode"] = "normal";
        metadata["process"] = "";
        metadata["processPath"] = "";
        metadata["remoteDestination"] = destinationIp_;
        metadata["sourceGeoIP"] = Json::array();
        metadata["destinationGeoIP"] = Json::array();
        metadata["destinationIPASN"] = "";
        metadata["sourceIPASN"] = "";
        metadata["specialRules"] = "";
        metadata["specialProxy"] = "";
        metadata["type"] = kind_;
        Json out = Json::object();
        out["id"] = id_;
        out["upload"] = upload_;
        out["download"] = download_;
        out["start"] = start_;
        out["metadata"] = std::move(metadata);
        out["chains"] = Json::array({"DIRECT"});
        out["rule"] = "Match";
        out["rulePayload"] = "";
        return out;
    }

  private:
    // ---- first bytes: SOCKS5 or HTTP ----
    void readHead() {
        // The copy held by the handler keeps the session alive while the read waits, since
        // pending_ owns nothing.
        auto self = shared_from_this();
        client_.async_read_some(boost::asio::buffer(chunk_),
                                [this, self](const boost::system::error_code& error, std::size_t size) {
                                    if (error || closed_) {
                                        close();
                                        return;
                                    }
                                    head_.append(chunk_.data(), size);
                                    // A SOCKS5 client opens with version byte 5, a control
                                    // character that cannot begin an HTTP method, so one byte is
                                    // enough to choose the parser.
                                    if (static_cast<unsigned char>(head_.front()) == 0x05) {
                                        socksGreeting();
                                    } else {
                                        httpHead();
                                    }
                                });
    }

    // Appends another chunk to head_ and runs the same parser step again from its beginning. A
    // step must therefore leave head_ untouched until it has everything it needs.
    void readMore(void (ProxySession::*next)()) {
        if (head_.size() > kMaxHead) {
            close();
            return;
        }
        auto self = shared_from_this();
        client_.async_read_some(boost::asio::buffer(chunk_),
                                [this, self, next](const boost::system::error_code& error, std::size_t size) {
                                    if (error || closed_) {
                                        close();
                                        return;
                                    }
                                    head_.append(chunk_.data(), size);
                                    (this->*next)();
                                });
    }

    // Sends the proxy's own answer to the client, then closes after a refusal or starts relaying
    // after a success.
    void reply(std::string bytes, bool thenClose) {
        auto self = shared_from_this();
        // The bytes live in a shared string that the handler also holds, because async_write needs
        // its buffer until it completes, long after this method returns.
        auto data = std::make_shared<std::string>(std::move(bytes));
        boost::asio::async_write(
            client_, boost::asio::buffer(*data),
            [this, self, data, thenClose](const boost::system::error_code& error, std::size_t) {
                if (error || thenClose) {
                    close();
                    return;
                }
                relay();
            });
    }

    // ---- SOCKS5 ----
    void socksGreeting() {
        // The greeting is the version, a count and that many method bytes. With a count of 2 it
        // needs 4 bytes; fewer means waiting for more.
        if (head_.size() < 2 || head_.size() < 2u + static_cast<unsigned char>(head_[1])) {
            readMore(&ProxySession::socksGreeting);
            return;
        }
        const std::size_t methods = static_cast<unsigned char>(head_[1]);
        // Looks for method 0, no authentication, within the offered list only. For 05 02 00 02 it
        // is found at index 2, below 4. A zero in bytes that follow the list fails the bound, and
        // so does npos.
        const bool noAuth = head_.find('\0', 2) < 2 + methods;
        // Only the greeting is removed, so a request the client sent without waiting for the
        // answer stays at the front of head_.
        head_.erase(0, 2 + methods);
        auto self = shared_from_this();
        // The explicit length of 2 is needed because the second byte can be zero, which would end
        // a C string early. 0xff tells the client that no offered method is acceptable.
        auto answer =
            std::make_shared<std::string>(noAuth ? std::string("\x05\x00", 2) : std::string("\x05\xff", 2));
        boost::asio::async_write(
            client_, boost::asio::buffer(*answer),
            [this, self, answer, noAuth](const boost::system::error_code& error, std::size_t) {
                if (error || !noAuth) {
                    close();
                    return;
                }
                socksRequest();
            });
    }

    void socksRequest() {
        kind_ = "Socks5";
        // Five bytes reach as far as head_[4], which holds the length when the target is a domain
        // name.
        if (head_.size() < 5) {
            readMore(&ProxySession::socksRequest);
            return;
        }
        const auto command = static_cast<unsigned char>(head_[1]);
        const auto addressType = static_cast<unsigned char>(head_[3]);
        // Total request length: 4 fixed bytes, the address and a 2-byte port. IPv4 gives 10, IPv6
        // 22, and a name of 11 characters 4 + 1 + 11 + 2 = 18.
        std::size_t need = 0;
        if (addressType == 1) {
            need = 4 + 4 + 2;
        } else if (addressType == 4) {
            need = 4 + 16 + 2;
        } else if (addressType == 3) {
            need = 4 + 1 + static_cast<unsigned char>(head_[4]) + 2;
        } else {
            socksFail(0x08);
            return;
        }
        if (head_.size() < need) {
            readMore(&ProxySession::socksRequest);
            return;
        }
        if (command != 0x01) {
            socksFail(0x07);  // only CONNECT
            return;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(head_.data());
        if (addressType == 1) {
            host_ = boost::asio::ip::address_v4({p[4], p[5], p[6], p[7]}).to_string();
        } else if (addressType == 4) {
            boost::asio::ip::address_v6::bytes_type bytes{};
            std::copy(p + 4, p + 20, bytes.begin());
            host_ = boost::asio::ip::address_v6(bytes).to_string();
        } else {
            host_ = head_.substr(5, p[4]);
        }
        // The port is the last two bytes, high byte first: 0x01 0xBB gives 256 + 187 = 443.
        port_ = static_cast<std::uint16_t>((p[need - 2] << 8) | p[need - 1]);
        // Whatever follows the request is already payload; relay() sends it upstream before
        // reading more from the client.
        head_.erase(0, need);
        // The success reply waits for the upstream connection, so the client is not told to send
        // before there is somewhere to send to. Its bound address is filled with zeros.
        connectUpstream([this](bool ok) {
            if (!ok) {
                socksFail(0x05);
                return;
            }
            reply(std::string("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10), false);
        });
    }

    // Puts the code into the second byte of the same ten-byte reply that success uses, then closes
    // once it is written.
    void socksFail(unsigned char code) {
        std::string answer("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
        answer[1] = static_cast<char>(code);
        reply(std::move(answer), true);
    }

    // ---- HTTP ----
    void httpHead() {
        // Nothing is parsed until the blank line has arrived, so each retry through readMore()
        // starts from the full head.
        const auto end = head_.find("\r\n\r\n");
        if (end == std::string::npos) {
            readMore(&ProxySession::httpHead);
            return;
        }
        std::string head = head_.substr(0, end + 4);
        // Bytes past the blank line belong to a request body or to the tunnel and must be passed
        // on unchanged.
        std::string rest = head_.substr(end + 4);
        const auto lineEnd = head.find("\r\n");
        const std::string line = head.substr(0, lineEnd);
        const auto firstSpace = line.find(' ');
        const auto lastSpace = line.rfind(' ');
        // The request line needs three parts. With no space, or just one, the first and last space
        // coincide and there is no version to read.
        if (firstSpace == std::string::npos || lastSpace == firstSpace) {
            httpFail("400 Bad Request");
            return;
        }
        const std::string method = line.substr(0, firstSpace);
        const std::string target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
        const std::string version = line.substr(lastSpace + 1);
        if (method == "CONNECT") {
            kind_ = "HTTPS";
            if (!splitHostPort(target, 443, host_, port_)) {
                httpFail("400 Bad Request");
                return;
            }
            // The CONNECT head is meant for the proxy alone; only what came after it goes to the
            // target.
            head_ = rest;
            connectUpstream([this, version](bool ok) {
                if (!ok) {
                    httpFail("502 Bad Gateway");
                    return;
                }
                reply(version + " 200 Connection established\r\n\r\n", false);
            });
            return;
        }
        kind_ = "HTTP";
        constexpr std::string_view scheme = "http://";
        // A plain request must carry an absolute URL with something after the scheme, since the
        // target host is taken from there and not from the Host header.
        if (target.size() <= scheme.size() ||
            !iequals(std::string_view(target).substr(0, scheme.size()), scheme)) {
            httpFail("400 Bad Request");
            return;
        }
        const auto pathStart = target.find('/', scheme.size());
        const std::string authority = target.substr(scheme.size(), pathStart - scheme.size());
        const std::string path = pathStart == std::string::npos ? "/" : target.substr(pathStart);
        if (!splitHostPort(authority, 80, host_, port_)) {
            httpFail("400 Bad Request");
            return;
        }
        // One request per connection upstream: the origin closes after it.
        std::string rewritten = method + " " + path + " " + version + "\r\n";
        std::size_t pos = lineEnd + 2;
        // Stops at the final two bytes, the blank line's CRLF. A head with no headers starts
        // exactly there and skips the loop.
        while (pos < head.size() - 2) {
            const auto next = head.find("\r\n", pos);
            const std::string header = head.substr(pos, next - pos);
            pos = next + 2;
            const auto colon = header.find(':');
            const std::string name = header.substr(0, colon);
            // These headers concern the hop between client and proxy. Proxy-Authorization holds
            // the client's proxy credentials, which must not reach the origin, and Connection is
            // replaced by the line added below.
            if (iequals(name, "Proxy-Connection") || iequals(name, "Proxy-Authorization") ||
                iequals(name, "Connection") || iequals(name, "Keep-Alive")) {
                continue;
            }
            rewritten += header + "\r\n";
        }
        rewritten += "Connection: close\r\n\r\n";
        head_ = rewritten + rest;
        // No success reply here, unlike CONNECT: the client expects the origin's own response, so
        // the rewritten head goes straight out through relay().
        connectUpstream([this](bool ok) {
            if (!ok) {
                httpFail("502 Bad Gateway");
                return;
            }
            relay();
        });
    }

    // Content-Length 0 and Connection: close tell the client that the answer has no body and that
    // the connection ends here.
    void httpFail(const std::string& status) {
        reply("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", true);
    }

    // ---- upstream ----
    void connectUpstream(std::function<void(bool)> done) {
        auto self = shared_from_this();
        resolver_.async_resolve(
            host_, std::to_string(port_),
            [this, self, done = std::move(done)](const boost::system::error_code& error,
                                                 tcp::resolver::results_type results) mutable {
                if (closed_) {
                    return;
                }
                if (error) {
                    owner_.hooks_.log("warning", "[TCP] cannot resolve " + host_ + ": " + error.message());
                    done(false);
                    return;
                }
                boost::asio::async_connect(
                    upstream_, results,
                    [this, self, done = std::move(done)](const boost::system::error_code& error,
                                                         const tcp::endpoint& endpoint) {
                        if (closed_) {
                            return;
                        }
                        if (error) {
                            owner_.hooks_.log("warning", "[TCP] " + host_ + ":" + std::to_string(port_) +
                                                             " cannot connect: " + error.message());
                            done(false);
                            return;
                        }
                        boost::system::error_code ignored;
                        const auto source = client_.remote_endpoint(ignored);
                        sourceIp_ = source.address().to_string();
                        sourcePort_ = std::to_string(source.port());
                        destinationIp_ = endpoint.address().to_string();
                        boost::system::error_code parseError;
                        // Parsing is used only as a test: success means the client gave a literal
                        // address, which destinationIp_ already shows.
                        boost::asio::ip::make_address(host_, parseError);
                        if (!parseError) {
                            host_.clear();  // an address, not a host name
                        }
                        // The id, start time and tracked flag must be set before opened(), which
                        // files the session under its id, and before finished() could read them.
                        id_ = newConnectionId();
                        start_ = isoNowMillis();
                        tracked_ = true;
                        owner_.opened(shared_from_this());
                        owner_.hooks_.log("info", "[TCP] " + sourceIp_ + ":" + sourcePort_ + " --> " +
                                                      (host_.empty() ? destinationIp_ : host_) + ":" +
                                                      std::to_string(port_) + " match Match using DIRECT");
                        // Runs after the session is tracked, so a failure while sending the reply
                        // still ends in a closed report.
                        done(true);
                    });
            });
    }

    // ---- relay in both directions, half-closes passed on ----
    void relay() {
        if (!head_.empty()) {
            auto self = shared_from_this();
            auto data = std::make_shared<std::string>(std::move(head_));
            // A moved-from string has unspecified content, so it is cleared explicitly; otherwise
            // the second pass might not find it empty.
            head_.clear();
            boost::asio::async_write(
                upstream_, boost::asio::buffer(*data),
                [this, self, data](const boost::system::error_code& error, std::size_t size) {
                    if (error) {
                        close();
                        return;
                    }
                    count(true, size);
                    relay();
                });
            return;
        }
        pump(client_, upstream_, upBuffer_, true);
        pump(upstream_, client_, downBuffer_, false);
    }

    // Copies one direction by alternating a read and a full write. The next read starts only after
    // the write is done, so the buffer is not overwritten while in use, and a slow receiver holds
    // back the sender.
    void pump(tcp::socket& from, tcp::socket& to, std::array<char, 16 * 1024>& buffer, bool up) {
        auto self = shared_from_this();
        from.async_read_some(
            boost::asio::buffer(buffer),
            [this, self, &from, &to, &buffer, up](const boost::system::error_code& error, std::size_t size) {
                if (closed_) {
                    return;
                }
                if (error) {
                    if (error == boost::asio::error::eof) {
                        boost::system::error_code ignored;
                        // End of input from one side only closes sending on the other, so a client
                        // that has finished its request can still receive the response. The
                        // session closes when both directions have ended.
                        to.shutdown(tcp::socket::shutdown_send, ignored);
                        if (++directionsDone_ == 2) {
                            close();
                        }
                        return;
                    }
                    close();
                    return;
                }
                boost::asio::async_write(to, boost::asio::buffer(buffer.data(), size),
                                         [this, self, &from, &to, &buffer, up](
                                             const boost::system::error_code& error, std::size_t written) {
                                             if (closed_) {
                                                 return;
                                             }
                                             if (error) {
                                                 close();
                                                 return;
                                             }
                                             // Counted after the write succeeds, so bytes that
                                             // were read but not delivered are left out.
                                             count(up, written);
                                             pump(from, to, buffer, up);
                                         });
            });
    }

    // A rewritten HTTP head counts as upload at its rewritten size, while handshake replies made
    // by the proxy are not counted.
    void count(bool up, std::size_t size) {
        if (up) {
            upload_ += size;
            owner_.totals_.up += size;
        } else {
            download_ += size;
            owner_.totals_.down += size;
        }
    }

    MixedProxy& owner_;
    tcp::socket client_;
    tcp::socket upstream_;
    tcp::resolver resolver_;
    // Used only while parsing the handshake. The two relay buffers are separate because both
    // directions run at the same time.
    std::array<char, 16 * 1024> chunk_{};
    std::array<char, 16 * 1024> upBuffer_{};
    std::array<char, 16 * 1024> downBuffer_{};
    // Bytes received and not yet consumed by a parser, or, once parsing is over, waiting to go
    // upstream.
    std::string head_;
    std::string kind_ = "HTTP";
    std::string host_;
    std::uint16_t port_ = 0;
    std::string sourceIp_, sourcePort_, destinationIp_;
    std::string id_;
    std::string start_;
    std::uint64_t upload_ = 0;
    std::uint64_t download_ = 0;
    // Number of directions that have reached end of input, 0 to 2.
    int directionsDone_ = 0;
    // Set once the upstream is connected. finished() reports only such sessions, so failed
    // handshakes give no closed event.
    bool tracked_ = false;
    bool closed_ = false;
};

MixedProxy::MixedProxy(boost::asio::io_context& io, Hooks hooks)
    : io_(io), hooks_(std::move(hooks)), acceptor_(io) {}

MixedProxy::~MixedProxy() {
    // stop() logs and closes sessions, which would call hooks during destruction. In
    // MethodCatalogue the members declared after proxy_ are already destroyed by then, so the
    // hooks are replaced with ones that do nothing. The log hook must stay callable, as calling an
    // empty std::function throws.
    hooks_ = {};
    hooks_.log = [](const std::string&, const std::string&) {};
    hooks_.closed = [](const Json&) {};
    stop();
}

// Does nothing when already listening on that port. Otherwise the old listener and its sessions
// are closed first, so a failed start leaves no listener running; it returns false with the reason
// in error.
bool MixedProxy::start(std::uint16_t port, std::string& error) {
    if (running() && port == port_) {
        return true;
    }
    stop();
    try {
        // Bound to the IPv4 loopback address, so only programs on this machine can connect.
        const tcp::endpoint endpoint(boost::asio::ip::address_v4::loopback(), port);
        acceptor_.open(endpoint.protocol());
        // Lets the port be bound again soon after a stop, while old connections may still linger
        // in the system. It must be set before bind.
        acceptor_.set_option(tcp::acceptor::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen();
    } catch (const boost::system::system_error& failure) {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + failure.code().message();
        return false;
    }
    // Read back from the socket because port 0 makes the system choose one.
    port_ = acceptor_.local_endpoint().port();
    hooks_.log("info", "Mixed(http+socks) proxy listening at: 127.0.0.1:" + std::to_string(port_));
    acceptNext();
    return true;
}

// The listener closes before the sessions. Calling it when nothing is running logs nothing.
void MixedProxy::stop() {
    if (acceptor_.is_open()) {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        hooks_.log("info", "Mixed(http+socks) proxy stopped");
    }
    closeAll();
}

void MixedProxy::acceptNext() {
    acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
        if (error) {
            // The abort test comes first because a cancelled accept can be delivered after the
            // proxy is destroyed; that path must not touch a member. Other errors are logged and
            // accepting goes on.
            if (error != boost::asio::error::operation_aborted && acceptor_.is_open()) {
                hooks_.log("error", "accept failed: " + error.message());
                acceptNext();
            }
            return;
        }
        auto session = std::make_shared<ProxySession>(*this, std::move(socket));
        // Entered before start(), so that closeAll() can reach a session still in its handshake.
        // The entry does not own it; the session's own handlers do.
        pending_[session.get()] = session;
        session->start();
        acceptNext();
    });
}

// Moves a session from the non-owning map to the owning one, keyed from now on by its id.
void MixedProxy::opened(const std::shared_ptr<ProxySession>& session) {
    pending_.erase(session.get());
    tracked_[session->id()] = session;
}

void MixedProxy::finished(const std::shared_ptr<ProxySession>& session) {
    pending_.erase(session.get());
    // The erase count makes the closed hook fire at most once for a session, and only if it was
    // tracked.
    if (session->isTracked() && tracked_.erase(session->id()) > 0 && hooks_.closed) {
        hooks_.closed(session->toJson());
    }
}

// Lists connected sessions only; those still in their handshake are left out.
Json MixedProxy::connections() const {
    Json list = Json::array();
    for (const auto& [id, session] : tracked_) {
        list.push_back(session->toJson());
    }
    return list;
}

bool MixedProxy::closeConnection(const std::string& id) {
    auto it = tracked_.find(id);
    if (it == tracked_.end()) {
        return false;
    }
    // A copy of the pointer is needed: close() leads to finished(), which erases the map entry and
    // makes the iterator invalid.
    auto session = it->second;
    session->close();
    return true;
}

void MixedProxy::closeAll() {
    // Sessions are collected first because each close() erases from the maps being walked. The
    // strong references also keep them alive until the loop ends.
    std::vector<std::shared_ptr<ProxySession>> all;
    for (auto& [key, weak] : pending_) {
        if (auto session = weak.lock()) {
            all.push_back(session);
        }
    }
    for (auto& [id, session] : tracked_) {
        all.push_back(session);
    }
    for (auto& session : all) {
        session->close();
    }
}

}  // namespace ombrix
