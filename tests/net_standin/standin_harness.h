#pragma once

// Test tools for the stand-in program: starts BriselNetStandin as a real
// process and reads its announce line, a plain Beast HTTP client, and raw DNS
// exchanges over UDP and TCP.

#include "tests/support/build_paths.h"
#include "tests/support/test_util.h"

#include <QProcess>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brisel::test {

using Json = nlohmann::ordered_json;

// BriselNetStandin as a child process. The destructor stops it with SIGTERM
// and expects a clean exit 0 without a sanitizer report.
class StandinProcess {
  public:
    explicit StandinProcess(QStringList arguments = {QStringLiteral("--test-control")}) {
        process.start(QString::fromUtf8(brisel::test::netStandinProgram()), arguments);
        const bool announced =
            waitFor([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; });
        if (announced && process.canReadLine()) {
            announce = Json::parse(process.readLine().toStdString());
        } else {
            ADD_FAILURE() << "no announce line; stderr:\n" << process.readAllStandardError().toStdString();
        }
    }
    ~StandinProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
        }
        expectCleanExit(process, 0);
    }
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    std::string backend() const { return announce.value("backend", ""); }
    std::string control() const { return announce.value("control", ""); }
    std::uint16_t resolverPort(std::size_t index) const {
        return announce.at("dns").at("resolvers").at(index).at("port").get<std::uint16_t>();
    }
    std::string dnsName() const { return announce.at("dns").at("name").get<std::string>(); }

    QProcess process;
    Json announce;
};

struct HttpResult {
    bool ok = false;  // a whole reply came
    std::string error;
    unsigned status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;

    std::string header(const std::string& name) const {
        for (const auto& [key, value] : headers) {
            if (key == name) return value;
        }
        return {};
    }
    std::vector<std::string> headersNamed(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& [key, value] : headers) {
            if (key == name) out.push_back(value);
        }
        return out;
    }
    Json json() const { return Json::parse(body); }
};

// One HTTP/1.1 exchange over a fresh connection; redirects are not followed.
inline HttpResult httpExchange(const std::string& method, const std::string& url,
                               const std::string& body = {},
                               const std::vector<std::pair<std::string, std::string>>& headers = {},
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    namespace asio = boost::asio;
    namespace beast = boost::beast;
    namespace http = beast::http;
    HttpResult result;
    const std::string prefix = "http://";
    if (url.rfind(prefix, 0) != 0) {
        result.error = "not an http address";
        return result;
    }
    const std::size_t slash = url.find('/', prefix.size());
    const std::string hostPort = url.substr(prefix.size(), slash - prefix.size());
    const std::string target = slash == std::string::npos ? "/" : url.substr(slash);
    const std::size_t colon = hostPort.rfind(':');
    asio::io_context io;
    beast::tcp_stream stream(io);
    http::request<http::string_body> request{http::string_to_verb(method), target, 11};
    request.set(http::field::host, hostPort);
    request.set(http::field::user_agent, "standin-test");
    for (const auto& [name, value] : headers) request.insert(name, value);
    request.body() = body;
    request.prepare_payload();
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    stream.expires_after(timeout);
    const asio::ip::tcp::endpoint endpoint(
        asio::ip::make_address(hostPort.substr(0, colon)),
        static_cast<unsigned short>(std::stoi(hostPort.substr(colon + 1))));
    stream.async_connect(endpoint, [&](beast::error_code ec) {
        if (ec) {
            result.error = ec.message();
            return;
        }
        http::async_write(stream, request, [&](beast::error_code writeError, std::size_t) {
            if (writeError) {
                result.error = writeError.message();
                return;
            }
            http::async_read(stream, buffer, parser, [&](beast::error_code readError, std::size_t) {
                if (readError) {
                    result.error = readError.message();
                    return;
                }
                result.ok = true;
            });
        });
    });
    io.run();
    if (result.ok) {
        const auto& message = parser.get();
        result.status = message.result_int();
        for (const auto& field : message) {
            std::string name(field.name_string());
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            result.headers.emplace_back(name, std::string(field.value()));
        }
        result.body = message.body();
    }
    return result;
}

inline HttpResult httpGet(const std::string& url,
                          const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    return httpExchange("GET", url, {}, headers);
}

inline HttpResult httpPostJson(const std::string& url, const Json& body,
                               std::vector<std::pair<std::string, std::string>> headers = {}) {
    headers.emplace_back("Content-Type", "application/json");
    return httpExchange("POST", url, body.dump(), headers);
}

// Switches faults through the control route; the reply's state.
inline Json control(const StandinProcess& standin, const Json& request) {
    const HttpResult result = httpPostJson(standin.control(), request);
    EXPECT_EQ(result.status, 200u) << result.body;
    return result.ok && result.status == 200 ? result.json() : Json();
}

// ---- DNS ------------------------------------------------------------------------------

// A standard TXT query written byte by byte.
inline std::string dnsQuery(std::uint16_t id, const std::string& name, std::uint16_t type = 16) {
    std::string out;
    out += static_cast<char>(id >> 8);
    out += static_cast<char>(id & 0xff);
    out += '\x01';  // RD
    out += '\x00';
    out += std::string("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
    std::size_t at = 0;
    while (at < name.size()) {
        std::size_t dot = name.find('.', at);
        if (dot == std::string::npos) dot = name.size();
        out += static_cast<char>(dot - at);
        out += name.substr(at, dot - at);
        at = dot + 1;
    }
    out += '\0';
    out += static_cast<char>(type >> 8);
    out += static_cast<char>(type & 0xff);
    out += std::string("\x00\x01", 2);
    return out;
}

struct Datagram {
    std::string bytes;
    std::uint16_t fromPort = 0;
};

// Sends `query` to 127.0.0.1:`port` over UDP and collects the datagrams that
// come back until `count` have arrived or `wait` passes.
inline std::vector<Datagram> udpExchange(std::uint16_t port, const std::string& query, std::size_t count = 1,
                                         std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    namespace asio = boost::asio;
    using udp = asio::ip::udp;
    asio::io_context io;
    udp::socket socket(io, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    socket.send_to(asio::buffer(query), udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    std::vector<Datagram> out;
    std::array<char, 65536> buffer{};
    udp::endpoint from;
    std::function<void()> receive = [&] {
        socket.async_receive_from(asio::buffer(buffer), from,
                                  [&](boost::system::error_code ec, std::size_t size) {
                                      if (ec) return;
                                      out.push_back({std::string(buffer.data(), size), from.port()});
                                      if (out.size() < count) receive();
                                  });
    };
    receive();
    io.run_for(wait);
    return out;
}

// The same over TCP, with the 2-byte length in front; none when no whole
// reply came within `wait`.
inline std::optional<std::string> tcpExchange(std::uint16_t port, const std::string& query,
                                              std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    std::string framed;
    framed += static_cast<char>(query.size() >> 8);
    framed += static_cast<char>(query.size() & 0xff);
    framed += query;
    asio::write(socket, asio::buffer(framed));
    std::array<unsigned char, 2> length{};
    std::string reply;
    bool done = false;
    asio::async_read(socket, asio::buffer(length), [&](boost::system::error_code ec, std::size_t) {
        if (ec) return;
        reply.assign((length[0] << 8) | length[1], '\0');
        asio::async_read(socket, asio::buffer(reply),
                         [&](boost::system::error_code readError, std::size_t) { done = !readError; });
    });
    io.run_for(wait);
    if (!done) return std::nullopt;
    return reply;
}

inline unsigned byteAt(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes.at(at));
}
inline unsigned u16At(const std::string& bytes, std::size_t at) {
    return (byteAt(bytes, at) << 8) | byteAt(bytes, at + 1);
}

}  // namespace brisel::test
