/*
 * Blocking HTTP, UDP and TCP exchanges for tests, written on top of asynchronous Asio and Beast
 * operations. A call builds its own io_context and socket, queues its first operation, and then
 * runs the context on the calling thread until the handlers finish or the time is up. The handlers
 * capture locals by reference, which holds because the context runs within the same call. A
 * refused or broken HTTP exchange comes back as text in the result, and a DNS exchange shows
 * silence as an empty or shorter list or as no value.
 */
#include "tests/net_standin/standin_harness.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <cctype>
#include <functional>

namespace brisel::test {

// Connect, write and read are chained, each handler starting the next step, so the first failure
// leaves its message in `error` and ends the chain with `ok` still false. The host must be a
// numeric address with its port written out, because nothing here resolves names or supplies a
// default port.
HttpResult httpExchange(const std::string& method, const std::string& url, const std::string& body,
                        const std::vector<std::pair<std::string, std::string>>& headers,
                        std::chrono::milliseconds timeout) {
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
    // insert adds a field beside one of the same name, where set would replace it, so a caller can
    // send repeated headers.
    for (const auto& [name, value] : headers) request.insert(name, value);
    request.body() = body;
    // Derives Content-Length from the body, so it has to come after the body is assigned.
    request.prepare_payload();
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    // Set once for the whole chain: connecting, writing and reading share this one deadline, and
    // passing it fails the pending operation with a timeout error.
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
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which a plain char can hold.
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            result.headers.emplace_back(name, std::string(field.value()));
        }
        result.body = message.body();
    }
    return result;
}

std::vector<Datagram> udpExchange(std::uint16_t port, const std::string& query, std::size_t count,
                                  std::chrono::milliseconds wait) {
    namespace asio = boost::asio;
    using udp = asio::ip::udp;
    asio::io_context io;
    udp::socket socket(io, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    socket.send_to(asio::buffer(query), udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    std::vector<Datagram> out;
    // Larger than any UDP payload over IPv4 (65507 bytes), so a datagram is not cut short.
    std::array<char, 65536> buffer{};
    udp::endpoint from;
    // A std::function, so that the handler can call it by name to wait for the next datagram. The
    // shared buffer is copied into `out` before the next receive can overwrite it.
    std::function<void()> receive = [&] {
        socket.async_receive_from(asio::buffer(buffer), from,
                                  [&](boost::system::error_code ec, std::size_t size) {
                                      if (ec) return;
                                      out.push_back({std::string(buffer.data(), size), from.port()});
                                      if (out.size() < count) receive();
                                  });
    };
    receive();
    // Returns before `wait` is over once `count` datagrams are in, since no receive is then
    // pending.
    io.run_for(wait);
    return out;
}

std::optional<std::string> tcpExchange(std::uint16_t port, const std::string& query,
                                       std::chrono::milliseconds wait) {
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    asio::io_context io;
    tcp::socket socket(io);
    // Connecting and the write below are synchronous and throw on failure; `wait` limits just the
    // reading.
    socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    std::string framed;
    // The length goes high byte first: a query of 300 bytes, 0x012C, is preceded by 0x01 and 0x2C.
    // Two bytes can express at most 65535.
    framed += static_cast<char>(query.size() >> 8);
    framed += static_cast<char>(query.size() & 0xff);
    framed += query;
    asio::write(socket, asio::buffer(framed));
    std::array<unsigned char, 2> length{};
    std::string reply;
    bool done = false;
    asio::async_read(socket, asio::buffer(length), [&](boost::system::error_code ec, std::size_t) {
        if (ec) return;
        // The string must have its final size before the read, because async_read fills exactly
        // the buffer it is given.
        reply.assign((length[0] << 8) | length[1], '\0');
        asio::async_read(socket, asio::buffer(reply),
                         [&](boost::system::error_code readError, std::size_t) { done = !readError; });
    });
    io.run_for(wait);
    // A reply that stopped halfway also ends here, as `done` is set after the full announced
    // length has arrived.
    if (!done) return std::nullopt;
    return reply;
}

}  // namespace brisel::test
