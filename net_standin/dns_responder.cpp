/*
 * Answers DNS queries over UDP and TCP from one io_context on a background thread, while callers
 * switch the fault and payload from their own threads. Queries from both transports go through
 * Impl::decide, which counts them and builds the reply under the mutex; the transport code then
 * sends what it is handed, and an empty reply means silence. Handlers run one at a time on that
 * thread, so the receive buffer and the connections need no lock. The constructor binds the
 * sockets and queues the first work before it starts the thread.
 */
#include "net_standin/dns_responder.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace net_standin {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using udp = asio::ip::udp;

struct DnsResponder::Impl {
    // Set before the thread starts and not changed afterwards, so it is read without the mutex.
    std::string owner;
    // Declared before the sockets, which are built on it, so that it is destroyed after them.
    asio::io_context io;
    udp::socket udpSocket{io};
    udp::socket foreignSocket{io};  // sends the forged answers
    tcp::acceptor acceptor{io};
    // One buffer and one sender are enough because only one receive is pending at a time.
    std::array<char, 65536> datagram{};
    udp::endpoint sender;
    std::thread thread;

    // Guards the payloads, the fault and the counts, which the serving thread shares with callers.
    mutable std::mutex mutex;
    std::string payload;
    std::string forged;
    DnsFault fault = DnsFault::none;
    Counts counts;

    struct Decision {
        std::string reply;  // empty: no reply
        std::string forged;
    };

    Decision decide(std::string_view message, bool overTcp) {
        const auto query = parseDnsQuery(message);
        std::lock_guard lock(mutex);
        if (overTcp) {
            ++counts.tcpQueries;
        } else {
            ++counts.udpQueries;
        }
        // A message that cannot be parsed has been counted by now but gets no reply.
        if (!query) {
            return {};
        }
        Decision out;
        switch (fault) {
            case DnsFault::none:
                out.reply = buildDnsReply(*query, query->id, owner, payload, DnsAnswerForm::plain);
                break;
            case DnsFault::truncate:
                // The TC bit over UDP sends the client to TCP, where the same fault gives the full
                // answer.
                out.reply = buildDnsReply(*query, query->id, owner, payload,
                                          overTcp ? DnsAnswerForm::plain : DnsAnswerForm::truncated);
                break;
            case DnsFault::wrongId:
                // The cast makes the id wrap around: 0xffff becomes 0.
                out.reply = buildDnsReply(*query, static_cast<std::uint16_t>(query->id + 1), owner, payload,
                                          DnsAnswerForm::plain);
                break;
            case DnsFault::foreignSender:
                out.reply = buildDnsReply(*query, query->id, owner, payload, DnsAnswerForm::plain);
                if (!overTcp) {
                    // The forged reply repeats the query's id and question, so a client can tell
                    // it from the real one only by the sender's port and the payload. It is
                    // counted here, before it is sent.
                    out.forged = buildDnsReply(*query, query->id, owner, forged, DnsAnswerForm::plain);
                    ++counts.forgedSent;
                }
                break;
            case DnsFault::nameError:
                out.reply = buildDnsReply(*query, query->id, owner, payload, DnsAnswerForm::plain, 3);
                break;
            case DnsFault::cname:
                out.reply = buildDnsReply(*query, query->id, owner, payload, DnsAnswerForm::cname);
                break;
            case DnsFault::split:
                out.reply = buildDnsReply(*query, query->id, owner, payload, DnsAnswerForm::split);
                break;
            case DnsFault::silent:
                break;
            case DnsFault::udpSilent:
                if (overTcp) {
                    out.reply = buildDnsReply(*query, query->id, owner, payload, DnsAnswerForm::plain);
                }
                break;
        }
        return out;
    }

    // Starts itself again after each datagram, and after errors too, so one failed receive does
    // not end the service. Only an aborted operation ends the loop.
    void receive() {
        udpSocket.async_receive_from(asio::buffer(datagram), sender,
                                     [this](boost::system::error_code ec, std::size_t size) {
                                         if (ec == asio::error::operation_aborted) return;
                                         // Must come before the next receive(), which lets the
                                         // datagram and sender be overwritten.
                                         if (!ec) answerDatagram(size);
                                         receive();
                                     });
    }

    void answerDatagram(std::size_t size) {
        Decision decision = decide(std::string_view(datagram.data(), size), false);
        boost::system::error_code ignored;
        if (!decision.forged.empty()) {
            // Goes out through the second socket and therefore from another port than the one the
            // client asked.
            foreignSocket.send_to(asio::buffer(decision.forged), sender, 0, ignored);
            // The real answer follows a moment later, as from a resolver
            // slower than the forger.
            auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(50));
            // The handler holds the timer, which would otherwise be destroyed on return and cancel
            // the wait. It copies the sender because another datagram may have replaced it within
            // the 50 ms; other queries are served meanwhile.
            timer->async_wait(
                [this, timer, to = sender, reply = std::move(decision.reply)](boost::system::error_code ec) {
                    if (ec) return;
                    boost::system::error_code ignoredSend;
                    udpSocket.send_to(asio::buffer(reply), to, 0, ignoredSend);
                });
            return;
        }
        if (!decision.reply.empty()) {
            udpSocket.send_to(asio::buffer(decision.reply), sender, 0, ignored);
        }
    }

    // One TCP client, served in a circle: read the length, read the message, write the reply, read
    // the next length. Each pending handler holds a shared_ptr to the connection, so it lives as
    // long as a step is outstanding; when a step fails and no new one starts, the last reference
    // goes and the socket closes.
    struct Connection : std::enable_shared_from_this<Connection> {
        Impl* owner;
        tcp::socket socket;
        std::array<unsigned char, 2> length{};
        std::string message;
        std::string reply;

        Connection(Impl* impl, tcp::socket s) : owner(impl), socket(std::move(s)) {}

        // Needs a shared_ptr that already owns the connection, so it cannot be called from the
        // constructor; accept() calls it after make_shared.
        void readLength() {
            asio::async_read(socket, asio::buffer(length),
                             [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                                 if (ec) return;
                                 // High byte first: 0x01 0x2c announces 300 bytes. The string gets
                                 // its full size here because async_read fills exactly the buffer
                                 // it is given.
                                 self->message.assign((self->length[0] << 8) | self->length[1], '\0');
                                 self->readMessage();
                             });
        }

        void readMessage() {
            asio::async_read(socket, asio::buffer(message),
                             [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                                 if (ec) return;
                                 Decision decision = self->owner->decide(self->message, true);
                                 if (decision.reply.empty()) {
                                     // Silence: keep reading until the peer gives up.
                                     self->readLength();
                                     return;
                                 }
                                 // The reply is kept in a member because async_write needs its
                                 // bytes to stay in place until the handler runs. The next read
                                 // starts only after that, so no later reply can overwrite it.
                                 self->reply.clear();
                                 self->reply += static_cast<char>((decision.reply.size() >> 8) & 0xff);
                                 self->reply += static_cast<char>(decision.reply.size() & 0xff);
                                 self->reply += decision.reply;
                                 asio::async_write(self->socket, asio::buffer(self->reply),
                                                   [self](boost::system::error_code writeError, std::size_t) {
                                                       if (!writeError) self->readLength();
                                                   });
                             });
        }
    };

    void accept() {
        acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted) return;
            if (!ec) {
                std::make_shared<Connection>(this, std::move(socket))->readLength();
            }
            accept();
        });
    }
};

DnsResponder::DnsResponder(std::string owner, std::string payload, std::uint16_t port)
    : impl_(std::make_unique<Impl>()) {
    impl_->owner = std::move(owner);
    impl_->payload = std::move(payload);
    const auto loopback = asio::ip::make_address_v4("127.0.0.1");
    // A port free for UDP and TCP alike: bind UDP first, then TCP on the same
    // number; when a port the system chose is taken for TCP, try another.
    boost::system::error_code ec;
    // With port 0 each round may get a new number from the system, up to 50 times. A fixed port
    // gets a single try, since the number would stay the same.
    for (int attempt = 0; attempt < 50; ++attempt) {
        ec.clear();
        // Frees what an earlier round had opened. Errors from closing do not matter, so ec is
        // cleared again before the real work.
        impl_->udpSocket.close(ec);
        impl_->acceptor.close(ec);
        ec.clear();
        impl_->udpSocket.open(udp::v4(), ec);
        if (!ec) impl_->udpSocket.bind(udp::endpoint(loopback, port), ec);
        if (ec) {
            if (port != 0) break;
            continue;
        }
        // Reads back the number the system picked when port is 0, so that TCP can be bound to the
        // same one.
        const std::uint16_t chosen = impl_->udpSocket.local_endpoint().port();
        impl_->acceptor.open(tcp::v4(), ec);
        if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) impl_->acceptor.bind(tcp::endpoint(loopback, chosen), ec);
        if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (!ec || port != 0) break;
    }
    if (!ec) {
        // Bound to port 0 while udpSocket still holds its own port, so the system has to pick a
        // different one.
        impl_->foreignSocket.open(udp::v4(), ec);
        if (!ec) impl_->foreignSocket.bind(udp::endpoint(loopback, 0), ec);
    }
    // ec holds the failure that ended the last round, or that of the foreign socket.
    if (ec) {
        throw std::runtime_error("net_standin: cannot serve DNS on 127.0.0.1:" + std::to_string(port) + ": " +
                                 ec.message());
    }
    // Both must be queued before the thread starts: io.run() returns at once when it finds no
    // work.
    impl_->receive();
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

DnsResponder::~DnsResponder() {
    // run() returns once the handler in progress is done. After the join no handler can touch
    // Impl, which is destroyed next.
    impl_->io.stop();
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
    // The io_context goes with the implementation, and with it every pending
    // handler and the connections those hold.
}

std::uint16_t DnsResponder::port() const { return impl_->udpSocket.local_endpoint().port(); }

const std::string& DnsResponder::owner() const { return impl_->owner; }

// Counts from the next query on; a real answer already waiting behind a forged one still goes out
// as built.
void DnsResponder::setFault(DnsFault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->fault = fault;
}

DnsFault DnsResponder::fault() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->fault;
}

// Both texts change under one lock, so no query meets a new payload with an old forged one. Until
// the first call the forged text is empty.
void DnsResponder::setPayload(std::string payload, std::string forged) {
    std::lock_guard lock(impl_->mutex);
    impl_->payload = std::move(payload);
    impl_->forged = std::move(forged);
}

DnsResponder::Counts DnsResponder::counts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->counts;
}

}  // namespace net_standin
