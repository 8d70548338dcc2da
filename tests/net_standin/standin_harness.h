#pragma once

// Test tools for the stand-in program: starts BriselNetStandin as a real
// process and reads its announce line, a plain Beast HTTP client, and raw DNS
// exchanges over UDP and TCP. The exchanges are compiled once, in
// standin_harness.cpp (the library `standin_harness`): Boost.Asio and Beast
// stay out of every test that includes this header.

#include "tests/support/build_paths.h"
#include "tests/support/test_util.h"

#include <QProcess>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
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
HttpResult httpExchange(const std::string& method, const std::string& url, const std::string& body = {},
                        const std::vector<std::pair<std::string, std::string>>& headers = {},
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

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
std::vector<Datagram> udpExchange(std::uint16_t port, const std::string& query, std::size_t count = 1,
                                  std::chrono::milliseconds wait = std::chrono::seconds(5));

// The same over TCP, with the 2-byte length in front; none when no whole
// reply came within `wait`.
std::optional<std::string> tcpExchange(std::uint16_t port, const std::string& query,
                                       std::chrono::milliseconds wait = std::chrono::seconds(5));

inline unsigned byteAt(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes.at(at));
}
inline unsigned u16At(const std::string& bytes, std::size_t at) {
    return (byteAt(bytes, at) << 8) | byteAt(bytes, at + 1);
}

}  // namespace brisel::test
