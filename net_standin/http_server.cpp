/*
 * Answers HTTP requests on the loopback address with scripted replies, using one blocking thread
 * per connection. acceptLoop hands each accepted descriptor to serve, which reads a request, gets
 * the reply from dispatch, records the request and writes the reply in the form its fields ask
 * for, until the connection ends. Meanwhile watchLoop shuts down connections whose read deadline
 * has passed. One mutex guards the state these threads share, and it is released while handlers
 * run and sockets are read or written. A thread blocked on a socket is woken by shutting the
 * descriptor down, one in a timed wait through changed_.
 */
#include "net_standin/http_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace net_standin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because tolower is undefined for negative values.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool pathMatches(const std::string& pattern, const std::string& path) {
    if (!pattern.empty() && pattern.back() == '*') {
        return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    }
    return pattern == path;
}

}  // namespace

std::optional<std::string> Request::header(std::string_view name) const {
    // Only the wanted name is lowered here; serve has already lowered the stored ones.
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        if (key == wanted) {
            return value;
        }
    }
    return std::nullopt;
}

Reply Reply::text(unsigned status, std::string body, std::string contentType) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.emplace_back("Content-Type", std::move(contentType));
    return reply;
}

struct HttpServer::Impl {
    // Declared before the acceptor, which is built on it and must be destroyed first.
    asio::io_context io;
    tcp::acceptor acceptor{io};
};

HttpServer::HttpServer(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
    beast::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    impl_->acceptor.open(endpoint.protocol(), ec);
    // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT; a port
    // picked by the system has no need of that.
    if (!ec && port != 0) {
        impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        impl_->acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        throw std::runtime_error("net_standin: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 ec.message());
    }
    // Asked of the socket, since with port 0 the number is known only after the bind.
    port_ = impl_->acceptor.local_endpoint().port();
    fallback_ = [](const Request&) { return Reply::text(404, "not found"); };
    // The threads start last: they use the listener and the fallback, and a constructor that
    // throws earlier leaves no thread to join.
    acceptor_ = std::thread([this] { acceptLoop(); });
    watcher_ = std::thread([this] { watchLoop(); });
}

HttpServer::~HttpServer() { stop(); }

std::string HttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void HttpServer::route(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_.push_back({std::move(method), std::move(path), std::move(handler)});
}

void HttpServer::fallback(Handler handler) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(handler);
}

void HttpServer::setBodyLimit(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    // Each connection reads this limit once, when its thread starts, so a change does not reach
    // connections already being served.
    bodyLimit_ = bytes;
}

void HttpServer::setConnectionLimit(std::size_t connections) {
    std::lock_guard lock(mutex_);
    // At least one, as a limit of 0 would turn every connection away.
    connectionLimit_ = std::max<std::size_t>(1, connections);
}

void HttpServer::setRequestTimeLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    // Read anew before each request, so open connections follow the change from their next read
    // on.
    requestTimeLimit_ = limit;
}

std::size_t HttpServer::openConnectionCount() const {
    std::lock_guard lock(mutex_);
    return openSockets_.size();
}

void HttpServer::setRecording(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
    if (!on) {
        requests_.clear();
    }
}

std::vector<Request> HttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t HttpServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::uint64_t HttpServer::connectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

// Wakes all threads, then joins them in an order that lets none slip through. Only the first call
// does the work; a later one returns at once, even if the first is still joining. It must not be
// called from a handler, whose own thread would be among those joined.
void HttpServer::stop() {
    std::map<std::uint64_t, std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        stopping_ = true;
        ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
        // Set in the same locked step as stopping_, so no connection can be added between the flag
        // and these shutdowns.
        for (const auto& [id, fd] : openSockets_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    changed_.notify_all();
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    if (watcher_.joinable()) {
        watcher_.join();
    }
    {
        std::lock_guard lock(mutex_);
        // Taken only once the accept thread has ended, so no worker can be added any more. The
        // joins run without the lock, because each worker needs it to finish.
        workers.swap(workers_);
    }
    for (auto& [connection, worker] : workers) {
        worker.join();
    }
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
}

void HttpServer::acceptLoop() {
    for (;;) {
        beast::error_code ec;
        tcp::socket socket(impl_->io);
        impl_->acceptor.accept(socket, ec);
        std::lock_guard lock(mutex_);
        // Tested before the error, because stop() makes accept fail and that failure must end the
        // loop rather than repeat it.
        if (stopping_) {
            return;
        }
        if (ec) {
            continue;
        }
        // Joining with the lock held cannot deadlock: a worker lists itself in finished_ as its
        // last locked step and needs the mutex no more.
        for (const std::uint64_t done : finished_) {
            const auto worker = workers_.find(done);
            if (worker != workers_.end()) {
                worker->second.join();
                workers_.erase(worker);
            }
        }
        finished_.clear();
        // A connection refused here gets no number and is not counted in connections_.
        if (openSockets_.size() >= connectionLimit_) {
            socket.close(ec);
            continue;
        }
        const std::uint64_t connection = ++connections_;
        // Gives up ownership without closing, so the descriptor outlives this socket object; serve
        // adopts it and closes it.
        const int fd = socket.release();
        openSockets_[connection] = fd;
        // Started under the lock, so the worker cannot report itself finished before its entry in
        // workers_ exists.
        workers_.emplace(connection, std::thread([this, fd, connection] { serve(fd, connection); }));
    }
}

// Closes the connections that are too slow to send their request.
void HttpServer::watchLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = std::chrono::steady_clock::now();
        // Wakes at the earliest deadline still ahead, or after a second if none is nearer. An
        // entry past its deadline stays until serve, woken by the shutdown, erases it.
        auto next = now + std::chrono::seconds(1);
        for (const auto& [connection, until] : readingUntil_) {
            if (until <= now) {
                const auto socket = openSockets_.find(connection);
                if (socket != openSockets_.end()) {
                    ::shutdown(socket->second, SHUT_RDWR);
                }
            } else {
                next = std::min(next, until);
            }
        }
        changed_.wait_until(lock, next);
    }
}

// Sleeps for the delay, or less if the server stops. True means the full delay passed; false means
// stopping, and the caller should give up its reply. A delay of zero or less returns true without
// looking at stopping_.
bool HttpServer::waitOrStop(std::chrono::milliseconds delay) {
    if (delay.count() <= 0) {
        return true;
    }
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, delay, [&] { return stopping_; });
}

std::optional<std::size_t> HttpServer::record(Request request) {
    std::lock_guard lock(mutex_);
    if (!recording_) {
        return std::nullopt;
    }
    requests_.push_back(std::move(request));
    changed_.notify_all();
    return requests_.size() - 1;
}

void HttpServer::markPeerClosed(std::optional<std::size_t> index) {
    {
        std::lock_guard lock(mutex_);
        // The index can lie past the end, since setRecording(false) empties the list while replies
        // are under way.
        if (index && *index < requests_.size()) {
            requests_[*index].peerClosed = true;
        }
    }
    changed_.notify_all();
}

Reply HttpServer::dispatch(const Request& request) const {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // The first matching route wins, and the fallback stays if none does. The handler is
        // copied so it can run without the lock, which lets it be slow or call the server's own
        // methods.
        handler = fallback_;
        for (const auto& route : routes_) {
            if ((route.method == "*" || route.method == request.method) &&
                pathMatches(route.path, request.path)) {
                handler = route.handler;
                break;
            }
        }
    }
    try {
        return handler(request);
    } catch (const std::exception& error) {
        return Reply::text(500, std::string("handler failed: ") + error.what());
    }
}

void HttpServer::serve(int fd, std::uint64_t connection) {
    asio::io_context io;
    tcp::socket socket(io, tcp::v4(), fd);
    // Lives across requests: one read can take in the start of the next request, which must be
    // kept for the next round.
    beast::flat_buffer buffer;
    std::uint64_t bodyLimit;
    {
        std::lock_guard lock(mutex_);
        bodyLimit = bodyLimit_;
    }
    // Reads until the peer (or the server) closes; true when it was the peer.
    auto awaitClose = [&] {
        char scratch[4096];
        beast::error_code ec;
        while (!ec) {
            socket.read_some(asio::buffer(scratch), ec);
        }
        std::lock_guard lock(mutex_);
        // stop() ends the read just as the peer does, so the flag tells the two apart.
        return !stopping_;
    };
    for (;;) {
        beast::error_code ec;
        http::request_parser<http::string_body> parser;
        parser.body_limit(bodyLimit);
        parser.header_limit(64 * 1024);
        {
            std::lock_guard lock(mutex_);
            // The deadline also covers the idle wait for a next request. The notify below makes
            // watchLoop take it into account.
            readingUntil_[connection] = std::chrono::steady_clock::now() + requestTimeLimit_;
        }
        changed_.notify_all();
        http::read(socket, buffer, parser, ec);
        {
            std::lock_guard lock(mutex_);
            // Removed before the handler runs, so only reading is timed, not a slow handler or
            // reply.
            readingUntil_.erase(connection);
        }
        if (ec) {
            break;
        }
        const auto& message = parser.get();
        Request request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        const auto question = request.target.find('?');
        // "/sub?a=1" gives the path "/sub" and the query "a=1"; without a "?" the path is the
        // whole target.
        request.path = request.target.substr(0, question);
        if (question != std::string::npos) {
            request.query = request.target.substr(question + 1);
        }
        for (const auto& field : message) {
            request.headers.emplace_back(lower(std::string(field.name_string())), std::string(field.value()));
        }
        request.body = message.body();
        request.connection = connection;
        const bool keepAlive = message.keep_alive();
        const Reply reply = dispatch(request);
        // Recorded before anything is sent, so a client that has its reply can rely on requests()
        // holding its request.
        const auto index = record(std::move(request));

        if (!waitOrStop(reply.delay)) {
            break;
        }
        if (reply.kind == Reply::Kind::drop) {
            break;
        }
        if (reply.kind == Reply::Kind::silent) {
            if (awaitClose()) {
                markPeerClosed(index);
            }
            break;
        }
        const bool closeAfter = reply.close || !keepAlive;
        // chunkSize takes precedence: cutAfter and sliceSize play no part in this branch.
        if (reply.chunkSize) {
            http::response<http::empty_body> head{static_cast<http::status>(reply.status), 11};
            for (const auto& [name, value] : reply.headers) {
                head.insert(name, value);
            }
            head.chunked(true);
            head.keep_alive(!closeAfter);
            http::response_serializer<http::empty_body> serializer{head};
            http::write_header(socket, serializer, ec);
            // At least 1, or the loop would not advance. A 10-byte body with chunkSize 4 goes out
            // as 4, 4 and 2 bytes.
            const std::size_t step = std::max<std::size_t>(1, *reply.chunkSize);
            bool stopped = false;
            do {
                for (std::size_t at = 0; !ec && at < reply.body.size(); at += step) {
                    // An endless reply also pauses before the first slice of each round, so
                    // repeats keep the same pace.
                    if ((at > 0 || reply.endless) && !waitOrStop(reply.sliceDelay)) {
                        stopped = true;
                        break;
                    }
                    const std::size_t size = std::min(step, reply.body.size() - at);
                    asio::write(socket, http::make_chunk(asio::buffer(reply.body.data() + at, size)), ec);
                }
            } while (reply.endless && !ec && !stopped && !reply.body.empty());
            if (!ec) {
                asio::write(socket, http::make_chunk_last(), ec);
            }
        } else if (reply.sliceDelay.count() > 0 || reply.cutAfter) {
            http::response<http::empty_body> head{static_cast<http::status>(reply.status), 11};
            for (const auto& [name, value] : reply.headers) {
                head.insert(name, value);
            }
            // Announces the full body even when cutAfter sends less: with 100 bytes and cutAfter
            // 40, the client is promised 100 and gets 40 before the close.
            head.content_length(reply.body.size());
            head.keep_alive(!closeAfter);
            http::response_serializer<http::empty_body> serializer{head};
            http::write_header(socket, serializer, ec);
            const std::size_t step = std::max<std::size_t>(1, reply.sliceSize);
            const std::size_t end = std::min(reply.body.size(), reply.cutAfter.value_or(reply.body.size()));
            for (std::size_t at = 0; !ec && at < end; at += step) {
                if (at > 0 && !waitOrStop(reply.sliceDelay)) {
                    break;
                }
                const std::size_t size = std::min(step, end - at);
                asio::write(socket, asio::buffer(reply.body.data() + at, size), ec);
            }
            if (reply.cutAfter) {
                break;
            }
        } else {
            http::response<http::string_body> response{static_cast<http::status>(reply.status), 11};
            for (const auto& [name, value] : reply.headers) {
                // insert keeps repeated names as separate fields, where set would replace the
                // earlier one.
                response.insert(name, value);
            }
            response.body() = reply.body;
            response.prepare_payload();
            response.keep_alive(!closeAfter);
            http::write(socket, response, ec);
        }
        if (ec) {
            // The peer went away while the reply was on its way.
            markPeerClosed(index);
            break;
        }
        if (closeAfter) {
            socket.shutdown(tcp::socket::shutdown_send, ec);
            break;
        }
    }
    {
        std::lock_guard lock(mutex_);
        // Must come before the close: a closed descriptor number can be reused by the system, and
        // stop() or watchLoop would then shut down a stranger's connection.
        openSockets_.erase(connection);
        readingUntil_.erase(connection);
    }
    beast::error_code ignored;
    socket.close(ignored);
    std::lock_guard lock(mutex_);
    finished_.push_back(connection);
}

}  // namespace net_standin
