// A scriptable HTTP/1.1 server on 127.0.0.1 for tests and the offline run:
// plain C++ with Boost.Beast, no Qt.
//
//   net_standin::HttpServer server;                 // listening at once
//   server.route("GET", "/sub", [](const auto&) { return net_standin::Reply::text(200, "proxies: []"); });
//   server.route("*", "/files/*", handler);         // any method, a path prefix
//   QUrl(server.baseUrl() + "/sub") ...
//   server.requests();                              // what it saw, in order
//
// The server picks a free port, accepts on a thread of its own and serves
// every connection on a further thread with blocking reads and writes, so a
// handler may take its time. It holds at most `setConnectionLimit` connections
// at once (those beyond are closed as they come) and drops a connection that
// has not sent a whole request within `setRequestTimeLimit`, so half-open or
// trickling peers cannot pile up threads. Replies are scripted: status, headers, body
// (whole or chunked), a delay before answering, silence (the request is read
// and never answered; the server notices when the peer closes) or a dropped
// connection. The destructor (or stop()) closes every connection and joins
// every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace net_standin {

// One request as the server read it.
struct Request {
    std::string method;  // as sent, e.g. "GET", "PROPFIND"
    std::string target;  // path and query as sent
    std::string path;    // the target without its query, still percent-encoded
    std::string query;   // after "?", empty when none
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in order
    std::string body;
    std::uint64_t connection = 0;  // 1 for the first connection the server accepted, ...
    // Set once the peer has closed a connection that the server kept silent
    // (Reply::silent), or when the reply could not be written any more.
    bool peerClosed = false;

    // The first header of that name (any case), or none.
    std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
    enum class Kind {
        respond,  // send the reply
        silent,   // never answer; keep the connection until the peer or the server closes it
        drop,     // close the connection without a reply
    };

    Kind kind = Kind::respond;
    unsigned status = 200;
    // Sent as given, in order; a name given twice (Set-Cookie) is sent twice.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Sends the body with "Transfer-Encoding: chunked" in slices of this size
    // instead of with a length.
    std::optional<std::size_t> chunkSize;
    // With `chunkSize`: sends the body over and over until the peer or the
    // server closes, a reply without end.
    bool endless = false;
    // Waits this long before answering (or before being silent or dropping).
    std::chrono::milliseconds delay{0};
    // Sends the body in slices of `sliceSize` (or `chunkSize`) with this
    // pause between them, so the client sees it arrive over time.
    std::chrono::milliseconds sliceDelay{0};
    std::size_t sliceSize = 64 * 1024;
    // Announces the whole body but sends only this many bytes of it, then
    // drops the connection (a transfer broken midway).
    std::optional<std::size_t> cutAfter;
    // Closes the connection after this reply even when the client keeps it alive.
    bool close = false;

    static Reply text(unsigned status, std::string body, std::string contentType = "text/plain");
    static Reply json(unsigned status, std::string body) {
        return text(status, std::move(body), "application/json");
    }
    static Reply silence() {
        Reply reply;
        reply.kind = Kind::silent;
        return reply;
    }
    static Reply dropped() {
        Reply reply;
        reply.kind = Kind::drop;
        return reply;
    }
    Reply& withHeader(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    Reply& after(std::chrono::milliseconds wait) {
        delay = wait;
        return *this;
    }
};

using Handler = std::function<Reply(const Request&)>;

class HttpServer {
  public:
    // Binds 127.0.0.1 on `port` (0: a port the system chooses) and starts
    // accepting. Throws std::runtime_error when it cannot listen.
    explicit HttpServer(std::uint16_t port = 0);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;

    // Routes are tried in the order they were added. `method` is a method
    // name or "*" for any; `path` matches the request's path exactly, or,
    // when it ends with "*", every path that begins with what precedes it.
    // May be called while the server runs.
    void route(std::string method, std::string path, Handler handler);
    // Answers what no route takes (default: 404 "not found").
    void fallback(Handler handler);
    // Largest request body read (default 1 GiB); a larger one closes the connection.
    void setBodyLimit(std::uint64_t bytes);
    // Most connections held at once (default 128); one more is closed at once.
    void setConnectionLimit(std::size_t connections);
    // How long a connection may take to send one whole request, or wait
    // idle for the next one (default 30 s); then it is closed.
    void setRequestTimeLimit(std::chrono::milliseconds limit);
    // Connections held now.
    std::size_t openConnectionCount() const;
    // Whether requests are kept for requests() (default yes); a long-running
    // program turns it off so memory does not grow with every request.
    void setRecording(bool on);

    // Every request read so far, in arrival order.
    std::vector<Request> requests() const;
    std::size_t requestCount() const;
    // Connections accepted so far.
    std::uint64_t connectionCount() const;

    // Closes the listener and every connection and joins every thread; the
    // destructor does it too.
    void stop();

  private:
    struct Impl;
    void acceptLoop();
    void serve(int fd, std::uint64_t connection);
    Reply dispatch(const Request& request) const;
    // The request's index in requests_, or none when recording is off.
    std::optional<std::size_t> record(Request request);
    void markPeerClosed(std::optional<std::size_t> index);
    bool waitOrStop(std::chrono::milliseconds delay);
    void watchLoop();

    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    struct Route {
        std::string method;
        std::string path;
        Handler handler;
    };
    std::vector<Route> routes_;
    Handler fallback_;
    std::uint64_t bodyLimit_ = 1ull << 30;
    std::size_t connectionLimit_ = 128;
    std::chrono::milliseconds requestTimeLimit_{30000};
    // When each connection that is reading a request must have it whole.
    std::map<std::uint64_t, std::chrono::steady_clock::time_point> readingUntil_;
    std::vector<Request> requests_;
    bool recording_ = true;
    std::uint64_t connections_ = 0;
    bool stopping_ = false;
    std::map<std::uint64_t, int> openSockets_;
    // Connection threads by connection number; those that have ended are
    // joined when the next connection comes in, so they do not pile up.
    std::map<std::uint64_t, std::thread> workers_;
    std::vector<std::uint64_t> finished_;
    std::thread acceptor_;
    std::thread watcher_;
};

}  // namespace net_standin
