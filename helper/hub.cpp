#include "helper/hub.h"

#include "helper/installation.h"
#include "helper/router.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <sys/resource.h>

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
    Session(tcp::socket socket, Server& server);
    ~Session();

    void start();
    net::any_io_executor executor() { return stream_.get_executor(); }
    // Called on the session's thread when the service drains, or to make
    // room for a new connection.
    void beginClose();
    // Waiting for (the rest of the header of) its next request.
    bool idle() const { return idle_; }
    // Waiting so since at least `since`.
    bool idleSince(std::chrono::steady_clock::time_point since) const {
        return idle_ && idleSince_.load() <= since.time_since_epoch().count();
    }
    // Marks the session for closing to make room; false when it was already.
    bool claimForEviction() { return !evicted_.exchange(true); }

  private:
    void read();
    void onHeader(beast::error_code ec);
    void onRead(beast::error_code ec);
    void refuseBody();
    void takeHeader();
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
    // What the request's header says, taken before the body is read: a
    // chunked body's trailer adds its fields to the same message, and none
    // of them may stand in for a header field.
    Request request_;
    http::response<http::string_body> response_;
    Server& server_;
    bool reading_ = false;
    bool closing_ = false;
    bool keepAlive_ = false;
    std::atomic<bool> idle_{false};
    std::atomic<std::chrono::steady_clock::rep> idleSince_{0};
    std::atomic<bool> evicted_{false};
};

class Server {
  public:
    Server(const HubOptions& options, ManagedCore& core)
        : options_(options),
          maxConnections_(connectionLimit(options.maxConnections)),
          busyConnections_(std::min(options.busyConnections, maxConnections_ / 2)),
          contexts_(makeContexts(ioThreadCount())),
          pool_(blockingThreadCount()),
          acceptor_(*contexts_.front()),
          sweep_(*contexts_.front()),
          core_(core) {
        for (auto& context : contexts_) guards_.emplace_back(context->get_executor());
    }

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
        router_.emplace(core_, "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()),
                        options_.secret);
        return success();
    }

    // One thread per I/O context: a connection lives on one context and
    // its handlers never need a lock or a strand.
    void run(ShutdownFlag& shutdown) {
        accept();
        for (auto& context : contexts_) {
            threads_.emplace_back([this, &shutdown, &ioc = *context] {
                for (;;) {
                    try {
                        ioc.run();
                        break;
                    } catch (const std::exception&) {
                        // A failing handler affects only its connection.
                    }
                }
                if (++finishedThreads_ == contexts_.size()) {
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
            sweep_.cancel();
        });
        std::lock_guard lock(sessionsMutex_);
        draining_ = true;
        for (auto& weak : sessions_) {
            if (auto session = weak.lock())
                net::post(session->executor(), [session] { session->beginClose(); });
        }
        // Each context ends once its connections have.
        guards_.clear();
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

    // How long a connection may wait for its next request.
    std::chrono::milliseconds idleTimeout() const {
        if (busy()) return std::min(options_.readTimeout, options_.busyIdleTimeout);
        return options_.readTimeout;
    }

    void sessionStarted() { ++liveSessions_; }
    void sessionEnded() { --liveSessions_; }
    net::thread_pool& pool() { return pool_; }

  private:
    unsigned ioThreadCount() const {
        if (options_.ioThreads) return options_.ioThreads;
        return std::max(1u, std::thread::hardware_concurrency());
    }

    unsigned blockingThreadCount() const {
        if (options_.blockingThreads) return options_.blockingThreads;
        return std::max(4u, std::thread::hardware_concurrency());
    }

    // The connection limit: the configured one, or what the descriptor
    // limit leaves after a reserve for the service's own files, pipes and
    // cores. The soft descriptor limit is raised as far as allowed first.
    static std::size_t connectionLimit(std::size_t wanted) {
        constexpr rlim_t kReserve = 64;
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::min<std::size_t>(wanted, 256);
        if (limit.rlim_cur < limit.rlim_max) {
            rlimit raised = limit;
            raised.rlim_cur = limit.rlim_max;
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
        }
        if (limit.rlim_cur == RLIM_INFINITY) return wanted;
        const rlim_t usable = limit.rlim_cur > 2 * kReserve ? limit.rlim_cur - kReserve : limit.rlim_cur / 2;
        return std::max<std::size_t>(1, std::min<std::size_t>(wanted, static_cast<std::size_t>(usable)));
    }

    bool busy() const { return liveSessions_ > busyConnections_; }

    // While busy, connections that have waited for a request longer than
    // the busy time-out are closed, those accepted before it got busy
    // included. Runs on the acceptor's thread.
    void sweepWhileBusy() {
        if (sweeping_ || !busy()) return;
        sweeping_ = true;
        sweep_.expires_after(std::max(options_.busyIdleTimeout / 4, std::chrono::milliseconds(1)));
        sweep_.async_wait([this](beast::error_code ec) {
            sweeping_ = false;
            if (ec || !acceptor_.is_open()) return;
            const auto limit = std::chrono::steady_clock::now() - options_.busyIdleTimeout;
            {
                std::lock_guard lock(sessionsMutex_);
                for (auto& weak : sessions_) {
                    auto session = weak.lock();
                    if (session && session->idleSince(limit) && session->claimForEviction())
                        net::post(session->executor(), [session] { session->beginClose(); });
                }
            }
            sweepWhileBusy();
        });
    }

    // At the limit, the longest-waiting idle connection makes room for the
    // new one; when none is idle, the new one is turned away.
    bool makeRoom() {
        if (liveSessions_ < maxConnections_) return true;
        std::lock_guard lock(sessionsMutex_);
        for (auto& weak : sessions_) {
            auto session = weak.lock();
            if (session && session->idle() && session->claimForEviction()) {
                net::post(session->executor(), [session] { session->beginClose(); });
                return true;
            }
        }
        return false;
    }

    static std::vector<std::unique_ptr<net::io_context>> makeContexts(unsigned count) {
        std::vector<std::unique_ptr<net::io_context>> contexts;
        for (unsigned i = 0; i < count; ++i) contexts.push_back(std::make_unique<net::io_context>(1));
        return contexts;
    }

    net::io_context& nextContext() { return *contexts_[nextContext_++ % contexts_.size()]; }

    void accept() {
        acceptor_.async_accept(nextContext(), [this](beast::error_code ec, tcp::socket socket) {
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
            if (!makeRoom()) {
                beast::error_code ignored;
                socket.close(ignored);
                return accept();
            }
            auto executor = socket.get_executor();
            auto session = std::make_shared<Session>(std::move(socket), *this);
            registerSession(session, executor);
            session->start();
            sweepWhileBusy();
            accept();
        });
    }

    HubOptions options_;
    std::size_t maxConnections_;
    std::size_t busyConnections_;
    // Declared before the contexts: sessions dropped with them count down.
    std::atomic<std::size_t> liveSessions_{0};
    std::vector<std::unique_ptr<net::io_context>> contexts_;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards_;
    std::size_t nextContext_ = 0;  // on the acceptor's context
    net::thread_pool pool_;
    tcp::acceptor acceptor_;
    net::steady_timer sweep_;
    bool sweeping_ = false;  // on the acceptor's thread
    ManagedCore& core_;
    std::optional<Router> router_;
    std::vector<std::thread> threads_;
    std::atomic<std::size_t> finishedThreads_{0};
    std::atomic<bool> ended_{false};
    std::mutex sessionsMutex_;
    std::list<std::weak_ptr<Session>> sessions_;
    bool draining_ = false;

    friend class Session;
};

Session::Session(tcp::socket socket, Server& server) : stream_(std::move(socket)), server_(server) {
    server_.sessionStarted();
}

Session::~Session() { server_.sessionEnded(); }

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
    stream_.expires_after(server_.idleTimeout());
    reading_ = true;
    idleSince_ = std::chrono::steady_clock::now().time_since_epoch().count();
    idle_ = true;
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
}

void Session::onHeader(beast::error_code ec) {
    idle_ = false;
    if (ec) {
        reading_ = false;
        return close();
    }
    takeHeader();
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

void Session::takeHeader() {
    const auto& message = parser_->get();
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    if (auto it = message.find(http::field::host); it != message.end())
        request.host = std::string(it->value());
    request.hostCount = static_cast<unsigned>(message.count(http::field::host));
    if (auto it = message.find(http::field::content_type); it != message.end())
        request.contentType = std::string(it->value());
    if (auto it = message.find(kSecretHeader); it != message.end()) request.secret = std::string(it->value());
    request.secretCount = static_cast<unsigned>(message.count(kSecretHeader));
    request.hasOrigin = message.find(http::field::origin) != message.end();
    request_ = std::move(request);
}

void Session::handle(bool bodyReadable) {
    auto& message = parser_->get();
    keepAlive_ = bodyReadable && message.keep_alive();
    Request request = std::move(request_);
    request_ = {};
    request.bodyReadable = bodyReadable;
    if (bodyReadable) request.body = std::move(message.body());

    Route route = server_.router().route(request);
    if (route.immediate) return write(std::move(*route.immediate));
    if (route.quick) {
        // A few system calls and no lock but the ring's: answered here,
        // without a trip through the pool and back.
        Reply reply;
        try {
            reply = route.task();
        } catch (const std::exception& e) {
            reply = route.taskFailed(e.what());
        } catch (...) {
            reply = route.taskFailed("unknown failure");
        }
        return write(std::move(reply));
    }

    // Core work never runs on the threads that serve connections.
    stream_.expires_never();
    net::post(server_.pool(), [self = shared_from_this(), route = std::move(route),
                               work = net::make_work_guard(stream_.get_executor())]() mutable {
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
