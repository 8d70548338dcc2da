#include "helper/hub.h"

#include "helper/router.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace brisel::helper {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

class Server;

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, Server& server) : stream_(std::move(socket)), server_(server) {}

    void start();
    net::any_io_executor executor() { return stream_.get_executor(); }
    // Called on the session's strand when the service drains.
    void beginClose();

  private:
    void read();
    void onHeader(beast::error_code ec);
    void onRead(beast::error_code ec);
    void refuseBody();
    void handle(bool bodyReadable);
    void write(Reply reply);
    void onWrite(beast::error_code ec);
    void close();
    void discardUntilEnd();

    beast::tcp_stream stream_;
    std::array<char, 4096> discard_{};
    bool linger_ = false;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    Server& server_;
    bool reading_ = false;
    bool closing_ = false;
    bool keepAlive_ = false;
};

class Server {
  public:
    Server(const HubOptions& options, ManagedCore& core)
        : options_(options),
          ioc_(static_cast<int>(ioThreadCount())),
          pool_(blockingThreadCount()),
          acceptor_(net::make_strand(ioc_)),
          core_(core) {}

    ~Server() { pool_.join(); }

    Status listen() {
        beast::error_code ec;
        const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), options_.port);
        acceptor_.open(endpoint.protocol(), ec);
        // Lets the service start again at once while connections it closed
        // are still in TIME_WAIT; a second listener on the port still fails.
        if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
        if (!ec) acceptor_.bind(endpoint, ec);
        if (!ec) acceptor_.listen(128, ec);
        if (!ec) acceptor_.non_blocking(true, ec);
        if (ec) return Error("bind helper server: " + ec.message());
        router_.emplace(core_, "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()));
        return success();
    }

    void run(ShutdownFlag& shutdown) {
        accept();
        for (unsigned i = 0; i < ioThreadCount(); ++i) {
            threads_.emplace_back([this, &shutdown] {
                for (;;) {
                    try {
                        ioc_.run();
                        break;
                    } catch (const std::exception&) {
                        // A failing handler affects only its connection.
                    }
                }
                if (++finishedThreads_ == ioThreadCount()) {
                    ended_ = true;
                    shutdown.wake();
                }
            });
        }
    }

    bool ended() const { return ended_; }

    void drain() {
        net::dispatch(acceptor_.get_executor(), [this] {
            beast::error_code ignored;
            acceptor_.close(ignored);
        });
        std::lock_guard lock(sessionsMutex_);
        draining_ = true;
        for (auto& weak : sessions_) {
            if (auto session = weak.lock())
                net::post(session->executor(), [session] { session->beginClose(); });
        }
    }

    void join() {
        for (auto& thread : threads_) thread.join();
        threads_.clear();
    }

    void registerSession(const std::shared_ptr<Session>& session, const net::any_io_executor& executor) {
        std::lock_guard lock(sessionsMutex_);
        sessions_.remove_if([](const std::weak_ptr<Session>& w) { return w.expired(); });
        sessions_.push_back(session);
        if (draining_) net::post(executor, [session] { session->beginClose(); });
    }

    const Router& router() const { return *router_; }
    const HubOptions& options() const { return options_; }
    net::thread_pool& pool() { return pool_; }
    net::io_context& ioc() { return ioc_; }

  private:
    unsigned ioThreadCount() const {
        if (options_.ioThreads) return options_.ioThreads;
        return std::max(1u, std::thread::hardware_concurrency());
    }

    unsigned blockingThreadCount() const {
        if (options_.blockingThreads) return options_.blockingThreads;
        return std::max(4u, std::thread::hardware_concurrency());
    }

    void accept() {
        acceptor_.async_accept(net::make_strand(ioc_), [this](beast::error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
            if (ec) {
                // Out of descriptors or a similar passing failure: try again
                // shortly instead of spinning.
                auto timer = std::make_shared<net::steady_timer>(acceptor_.get_executor(),
                                                                 std::chrono::milliseconds(50));
                timer->async_wait([this, timer](beast::error_code) {
                    if (acceptor_.is_open()) accept();
                });
                return;
            }
            auto executor = socket.get_executor();
            auto session = std::make_shared<Session>(std::move(socket), *this);
            registerSession(session, executor);
            session->start();
            accept();
        });
    }

    HubOptions options_;
    net::io_context ioc_;
    net::thread_pool pool_;
    tcp::acceptor acceptor_;
    ManagedCore& core_;
    std::optional<Router> router_;
    std::vector<std::thread> threads_;
    std::atomic<unsigned> finishedThreads_{0};
    std::atomic<bool> ended_{false};
    std::mutex sessionsMutex_;
    std::list<std::weak_ptr<Session>> sessions_;
    bool draining_ = false;

    friend class Session;
};

void Session::start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
}

void Session::beginClose() {
    closing_ = true;
    if (reading_) stream_.cancel();
}

void Session::read() {
    if (closing_) return close();
    parser_.emplace();
    // The header first: a declared length over the limit still gets its
    // reply instead of a dropped connection.
    // (No limit while the header is read; Boost 1.74 mishandles an empty one.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(server_.options().readTimeout);
    reading_ = true;
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
}

void Session::onHeader(beast::error_code ec) {
    if (ec) {
        reading_ = false;
        return close();
    }
    const auto length = parser_->content_length();
    if (length && *length > server_.options().bodyLimit) return refuseBody();
    parser_->body_limit(server_.options().bodyLimit);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
}

void Session::refuseBody() {
    // The rest of the body may still be on its way: read it away after the
    // reply so closing does not reset the connection under the reply.
    reading_ = false;
    linger_ = true;
    handle(false);
}

void Session::onRead(beast::error_code ec) {
    if (ec == http::error::body_limit) return refuseBody();
    reading_ = false;
    if (ec) return close();
    handle(true);
}

void Session::handle(bool bodyReadable) {
    auto& message = parser_->get();
    keepAlive_ = bodyReadable && message.keep_alive();
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    if (auto it = message.find(http::field::host); it != message.end())
        request.host = std::string(it->value());
    if (auto it = message.find(http::field::content_type); it != message.end())
        request.contentType = std::string(it->value());
    request.hasOrigin = message.find(http::field::origin) != message.end();
    request.bodyReadable = bodyReadable;
    if (bodyReadable) request.body = std::move(message.body());

    Route route = server_.router().route(request);
    if (route.immediate) return write(std::move(*route.immediate));

    // Core work never runs on the threads that serve connections.
    stream_.expires_never();
    net::post(server_.pool(), [self = shared_from_this(), route = std::move(route),
                               work = net::make_work_guard(server_.ioc())]() mutable {
        Reply reply;
        try {
            reply = route.task();
        } catch (const std::exception& e) {
            reply = route.taskFailed(e.what());
        } catch (...) {
            reply = route.taskFailed("unknown failure");
        }
        net::post(self->stream_.get_executor(),
                  [self, reply = std::move(reply)]() mutable { self->write(std::move(reply)); });
    });
}

void Session::write(Reply reply) {
    response_ = {};
    response_.version(parser_->get().version());
    response_.result(static_cast<http::status>(reply.status));
    response_.set(http::field::content_type, reply.contentType);
    if (reply.protocolHeader) response_.set(kProtocolHeader, kProtocolVersion);
    if (reply.noStore) response_.set(http::field::cache_control, "no-store");
    response_.body() = std::move(reply.body);
    response_.keep_alive(keepAlive_ && !closing_);
    response_.prepare_payload();
    stream_.expires_after(server_.options().readTimeout);
    http::async_write(stream_, response_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onWrite(ec); });
}

void Session::onWrite(beast::error_code ec) {
    if (ec || !response_.keep_alive() || closing_) return close();
    read();
}

void Session::close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    if (linger_) {
        linger_ = false;
        stream_.expires_after(server_.options().readTimeout);
        return discardUntilEnd();
    }
    stream_.close();
}

void Session::discardUntilEnd() {
    stream_.async_read_some(net::buffer(discard_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                if (ec) return self->stream_.close();
                                self->discardUntilEnd();
                            });
}

}  // namespace

Status runHub(ShutdownFlag& shutdown, StatusReporter& status, ManagedCore& core, const HubOptions& options) {
    Server server(options, core);
    if (Status listening = server.listen(); !listening) return listening;
    if (Status reported = status.reportRunning(); !reported)
        return reported.takeError().context("report helper service running");
    server.run(shutdown);
    shutdown.wait([&] { return server.ended(); });
    if (shutdown.isSet()) {
        (void)status.reportStopPending();
        server.drain();
    }
    server.join();
    core.terminateOnShutdown();
    return success();
}

}  // namespace brisel::helper
