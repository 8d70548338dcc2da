// One pipe server: listens on a pipe name on its own thread, keeps at most one
// peer, turns the peer's messages into frames for a sink and writes queued
// messages to it. Platform-neutral; the platform part is pipe_platform.h.
#pragma once

#include "ipc_bridge/native/ipc_bridge_api.h"
#include "ipc_bridge/native/pipe_platform.h"
#include "ipc_bridge/native/pipe_wire.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brisel::ipc {

class PipeServer {
  public:
    // Listens at once; throws boost::system::system_error when it cannot.
    PipeServer(const std::string& pipeName, ipc_bridge_sink sink);
    ~PipeServer();

    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    // Starts the server thread; the sink's first frame is "ready".
    void start();
    // Thread-safe: queues one message for the peer; false once stopping has
    // begun (the message is then not taken and `done` is not called).
    bool send(std::vector<std::uint8_t> message, ipc_bridge_send_done done, void* context);
    // Stops the thread, fails unsent messages, then finishes the sink.
    // Must not run on the server's own thread.
    void stop();
    // True on the thread of any pipe server of this process.
    static bool onServerThread();
    // Thread-safe: the sink's owner has handled a data frame of `size` bytes.
    void frameHandled(std::size_t size);
    const ipc_bridge_sink& sink() const { return sink_; }

  private:
    struct Outgoing {
        std::vector<std::uint8_t> bytes;  // length prefix and payload
        ipc_bridge_send_done done;
        void* context;
    };

    void emit(std::uint8_t type, const std::uint8_t* payload = nullptr, std::size_t size = 0);
    void acceptNext();
    void readNext(std::uint64_t serial);
    // Flow control: whether the owner's queue is over its bound.
    bool overBound() const;
    bool atLowWater() const;
    void resumeReading();
    void dropPeer(bool report);
    void writeNext();
    void failWrites(std::deque<Outgoing>& queue, const char* reason);
    void shutdownOnThread();

    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::unique_ptr<PipeListener> listener_;
    ipc_bridge_sink sink_;
    std::thread thread_;
    std::mutex sendMutex_;
    bool closed_ = false;  // under sendMutex_: no more sends are taken
    bool stopping_ = false;

    // Server thread only. Every pending operation holds the connection too,
    // so a dropped peer lives until its last operation has completed.
    std::shared_ptr<PipeConnection> peer_;
    std::uint64_t peerSerial_ = 0;
    std::optional<MessageDecoder> decoder_;
    std::array<std::uint8_t, 64 * 1024> readBuffer_{};
    std::vector<std::uint8_t> frame_;
    // Data frames handed to the sink and not yet reported handled.
    std::atomic<std::size_t> pendingFrames_{0};
    std::atomic<std::size_t> pendingBytes_{0};
    // Server thread only: reading stopped until the owner catches up.
    bool paused_ = false;
    // Any thread: a resume has been posted and not yet run.
    std::atomic<bool> resumePosted_{false};
    std::deque<Outgoing> queued_;
    std::deque<Outgoing> writing_;
};

}  // namespace brisel::ipc
