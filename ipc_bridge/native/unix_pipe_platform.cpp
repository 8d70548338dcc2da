// Linux: a pipe is the abstract Unix-domain socket named after it. Only peers
// of the same effective user, or root, are accepted (SO_PEERCRED).
#include "ipc_bridge/native/pipe_platform.h"
#include "ipc_bridge/native/pipe_wire.h"

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/write.hpp>
#include <sys/socket.h>

#include <unistd.h>

namespace brisel::ipc {
namespace {

using boost::asio::local::stream_protocol;

class UnixPipeConnection final : public PipeConnection {
  public:
    UnixPipeConnection(stream_protocol::socket socket, std::uint32_t pid)
        : socket_(std::move(socket)), pid_(pid) {}

    std::uint32_t peerProcessId() const override { return pid_; }

    void readSome(boost::asio::mutable_buffer buffer, IoHandler handler) override {
        socket_.async_read_some(buffer, std::move(handler));
    }

    // async_write copies the buffer list, so the caller's vector may go away; the bytes it points
    // to must stay.
    void writeAll(const std::vector<boost::asio::const_buffer>& buffers, IoHandler handler) override {
        boost::asio::async_write(socket_, buffers, std::move(handler));
    }

    void close() override {
        boost::system::error_code ignored;
        // Errors are ignored because the peer may already have gone; closing then ends pending
        // operations with an error.
        socket_.shutdown(stream_protocol::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

  private:
    stream_protocol::socket socket_;
    std::uint32_t pid_;
};

class UnixPipeListener final : public PipeListener {
  public:
    UnixPipeListener(boost::asio::io_context& io, const std::string& pipeName) : acceptor_(io) {
        // Checked first, so a name that would not fit into the socket address is refused before a
        // socket is opened.
        if (!isValidPipeName(pipeName)) {
            throw boost::system::system_error(make_error_code(boost::system::errc::invalid_argument),
                                              "invalid pipe name");
        }
        const stream_protocol::endpoint endpoint(abstractSocketName(pipeName));
        acceptor_.open(endpoint.protocol());
        // open, bind and listen throw on failure; a name already in use fails at bind. An abstract
        // name leaves no file, so none has to be removed beforehand.
        acceptor_.bind(endpoint);
        acceptor_.listen();
    }

    // One call yields one result: a refused peer makes the wait start over with the same handler.
    void accept(AcceptHandler handler) override {
        // The lambda uses this, so the listener must outlive the pending accept.
        acceptor_.async_accept([this, handler = std::move(handler)](const boost::system::error_code& error,
                                                                    stream_protocol::socket socket) mutable {
            if (error) {
                handler(error, nullptr);
                return;
            }
            // The kernel records these credentials when the peer connects; they are not data the
            // peer sends.
            ucred cred{};
            socklen_t length = sizeof(cred);
            const bool known =
                ::getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0;
            if (!known || (cred.uid != ::geteuid() && cred.uid != 0)) {
                boost::system::error_code ignored;
                socket.close(ignored);
                // The handler moves on to the new wait, so the caller does not learn of the
                // refused peer.
                accept(std::move(handler));
                return;
            }
            const auto pid = cred.pid > 0 ? static_cast<std::uint32_t>(cred.pid) : 0u;
            handler(error, std::make_unique<UnixPipeConnection>(std::move(socket), pid));
        });
    }

    void close() override {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
    }

  private:
    stream_protocol::acceptor acceptor_;
};

}  // namespace

std::unique_ptr<PipeListener> openPipeListener(boost::asio::io_context& io, const std::string& pipeName) {
    return std::make_unique<UnixPipeListener>(io, pipeName);
}

}  // namespace brisel::ipc
