/*
 * Runs a message server for one peer at a time on a single io_context thread. Incoming bytes go
 * from readNext() through the decoder to emit(), which hands typed frames to the sink; outgoing
 * messages pass from send() to queued_, then to writing_ while a write is in progress. State
 * without a lock or an atomic belongs to the server thread, and other threads reach it by posting
 * to io_. Reading pauses while the sink's owner lags and resumes through frameHandled(). stop()
 * joins the thread before it finishes the sink, so no frame follows that call.
 */
#include "ipc_bridge/native/pipe_server.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstring>

namespace brisel::ipc {
namespace {
// Set by the thread that start() creates, so code can tell that it runs inside a server callback,
// where stop() would try to join its own thread.
thread_local bool serverThread = false;
// Capacity of the frame buffer kept between frames.
constexpr std::size_t kKeptFrameCapacity = 1024 * 1024;
}  // namespace

bool PipeServer::onServerThread() { return serverThread; }

// The work guard keeps io_.run() from returning while no operation is pending; stop() releases it.
// If the listener cannot open, the constructor throws and no thread exists yet.
PipeServer::PipeServer(const std::string& pipeName, ipc_bridge_sink sink)
    : work_(io_.get_executor()), listener_(openPipeListener(io_, pipeName)), sink_(sink) {}

PipeServer::~PipeServer() {
    if (thread_.joinable()) {
        stop();
    }
}

void PipeServer::start() {
    // Both steps are queued before the thread exists, so the ready frame reaches the sink ahead of
    // any frame about a peer.
    boost::asio::post(io_, [this] {
        emit(IPC_BRIDGE_FRAME_READY);
        acceptNext();
    });
    thread_ = std::thread([this] {
        serverThread = true;
        io_.run();
    });
}

// A frame is one type byte followed by the payload: 5 payload bytes make a frame of 6. frame_ is
// reused, so its content holds until the next emit().
void PipeServer::emit(std::uint8_t type, const std::uint8_t* payload, std::size_t size) {
    frame_.resize(1 + size);
    frame_[0] = type;
    if (size > 0) {
        std::memcpy(frame_.data() + 1, payload, size);
    }
    // Counted before the sink sees the frame, because its owner may report it handled at once;
    // counting afterwards would leave a handled frame pending.
    if (type == IPC_BRIDGE_FRAME_DATA) {
        pendingFrames_.fetch_add(1);
        pendingBytes_.fetch_add(frame_.size());
    }
    sink_.frame(sink_.context, frame_.data(), frame_.size());
    if (frame_.capacity() > kKeptFrameCapacity) {
        // A large message does not keep its buffer once it is out.
        std::vector<std::uint8_t>().swap(frame_);
    }
}

bool PipeServer::overBound() const {
    return pendingFrames_.load() > IPC_BRIDGE_MAX_PENDING_FRAMES ||
           pendingBytes_.load() > IPC_BRIDGE_MAX_PENDING_BYTES;
}

// Resuming at half the bounds, on both counts, leaves a gap to the pausing point, so reading does
// not switch off and on with each frame.
bool PipeServer::atLowWater() const {
    return pendingFrames_.load() <= IPC_BRIDGE_MAX_PENDING_FRAMES / 2 &&
           pendingBytes_.load() <= IPC_BRIDGE_MAX_PENDING_BYTES / 2;
}

void PipeServer::frameHandled(std::size_t size) {
    // Reports never take a count below zero, whatever the owner reports.
    std::size_t frames = pendingFrames_.load();
    while (frames > 0 && !pendingFrames_.compare_exchange_weak(frames, frames - 1)) {
    }
    std::size_t bytes = pendingBytes_.load();
    // min() stops at zero: a report of 150 bytes with 100 pending leaves 0 instead of wrapping
    // round.
    while (bytes > 0 && !pendingBytes_.compare_exchange_weak(bytes, bytes - std::min(bytes, size))) {
    }
    if (atLowWater() && !resumePosted_.exchange(true)) {
        boost::asio::post(io_, [this] {
            // Cleared before the check, so a report that arrives during resumeReading() can post
            // again instead of being lost.
            resumePosted_ = false;
            resumeReading();
        });
    }
}

void PipeServer::resumeReading() {
    // The state may have changed since the job was posted, and without the test of paused_ a
    // second read could start beside the running one.
    if (!paused_ || stopping_ || !peer_ || !atLowWater()) {
        return;
    }
    paused_ = false;
    readNext(peerSerial_);
}

void PipeServer::acceptNext() {
    listener_->accept([this](const boost::system::error_code& error, std::unique_ptr<PipeConnection> peer) {
        if (stopping_) {
            return;
        }
        if (error) {
            // Without a working listener the server cannot go on; its owner
            // replaces it.
            const std::string text = "IPC server cannot accept a connection: " + error.message();
            emit(IPC_BRIDGE_FRAME_ERROR, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            return;
        }
        if (peer_) {
            // One peer at a time: a second one is turned away, never swapped in.
            peer->close();
        } else {
            peer_ = std::move(peer);
            ++peerSerial_;
            decoder_.emplace(IPC_BRIDGE_MAX_MESSAGE);
            const std::uint32_t pid = peer_->peerProcessId();
            if (pid != 0) {
                std::uint8_t bytes[4];
                writeLengthPrefix(pid, bytes);
                emit(IPC_BRIDGE_FRAME_CONNECTED, bytes, sizeof(bytes));
            } else {
                emit(IPC_BRIDGE_FRAME_CONNECTED);
            }
            readNext(peerSerial_);
            writeNext();
        }
        acceptNext();
    });
}

void PipeServer::readNext(std::uint64_t serial) {
    // The handler's copy of peer_ keeps the connection alive after dropPeer() has reset the
    // member.
    peer_->readSome(
        boost::asio::buffer(readBuffer_),
        [this, serial, peer = peer_](const boost::system::error_code& error, std::size_t size) {
            // A late read of a dropped peer must not feed the next peer's decoder.
            if (stopping_ || serial != peerSerial_ || !peer_) {
                return;
            }
            if (error) {
                dropPeer(true);
                return;
            }
            const bool valid = decoder_->feed(
                readBuffer_.data(), size,
                [this](const std::uint8_t* data, std::size_t n) { emit(IPC_BRIDGE_FRAME_DATA, data, n); });
            if (!valid) {
                // Built before dropPeer(), which resets the decoder that holds the length.
                const std::string text =
                    "IPC peer sent a message of " + std::to_string(decoder_->oversizedLength()) +
                    " bytes, more than the limit of " + std::to_string(IPC_BRIDGE_MAX_MESSAGE);
                emit(IPC_BRIDGE_FRAME_ERROR, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
                dropPeer(true);
                return;
            }
            if (overBound()) {
                // The owner is behind: leave the peer's next bytes in the
                // pipe until it has caught up (frameHandled resumes).
                paused_ = true;
                return;
            }
            readNext(serial);
        });
}

void PipeServer::dropPeer(bool report) {
    if (!peer_) {
        return;
    }
    peer_->close();
    peer_.reset();
    ++peerSerial_;
    decoder_.reset();
    paused_ = false;
    failWrites(queued_, "IPC peer disconnected");
    // Messages being written fail when their write completes with an error.
    if (report) {
        emit(IPC_BRIDGE_FRAME_DISCONNECTED);
    }
}

bool PipeServer::send(std::vector<std::uint8_t> message, ipc_bridge_send_done done, void* context) {
    std::lock_guard lock(sendMutex_);
    if (closed_) {
        return false;
    }
    boost::asio::post(io_, [this, message = std::move(message), done, context]() mutable {
        // Reached when stop() is called on a server never started: it shuts down first and runs
        // the queued sends afterwards.
        if (stopping_) {
            if (done) {
                done(context, "IPC server stopped");
            }
            return;
        }
        if (!peer_) {
            if (done) {
                done(context, "IPC peer not connected");
            }
            return;
        }
        if (message.size() > IPC_BRIDGE_MAX_MESSAGE) {
            if (done) {
                done(context, "IPC message too large");
            }
            return;
        }
        queued_.push_back(Outgoing{encodeMessage(message.data(), message.size()), done, context});
        writeNext();
    });
    return true;
}

void PipeServer::writeNext() {
    // writing_ doubles as the in-flight mark: it stays filled until the write completes, also
    // after its peer is gone, and new messages wait in queued_.
    if (!writing_.empty() || queued_.empty() || !peer_) {
        return;
    }
    // Everything queued so far goes out in one write.
    writing_.swap(queued_);
    std::vector<boost::asio::const_buffer> buffers;
    buffers.reserve(writing_.size());
    for (const auto& item : writing_) {
        buffers.emplace_back(boost::asio::buffer(item.bytes));
    }
    const std::uint64_t serial = peerSerial_;
    peer_->writeAll(buffers,
                    [this, serial, peer = peer_](const boost::system::error_code& error, std::size_t) {
                        // Taken out first so that writing_ is empty when writeNext() is called
                        // below.
                        std::deque<Outgoing> finished;
                        finished.swap(writing_);
                        if (error || stopping_) {
                            failWrites(finished, stopping_ ? "IPC server stopped" : "IPC peer disconnected");
                            if (!stopping_) {
                                if (serial == peerSerial_) {
                                    dropPeer(true);
                                } else {
                                    writeNext();  // a newer peer may have messages waiting
                                }
                            }
                            return;
                        }
                        for (auto& item : finished) {
                            if (item.done) {
                                item.done(item.context, nullptr);
                            }
                        }
                        writeNext();
                    });
}

void PipeServer::failWrites(std::deque<Outgoing>& queue, const char* reason) {
    std::deque<Outgoing> failed;
    failed.swap(queue);
    for (auto& item : failed) {
        if (item.done) {
            item.done(item.context, reason);
        }
    }
}

void PipeServer::shutdownOnThread() {
    stopping_ = true;
    listener_->close();
    if (peer_) {
        peer_->close();
        peer_.reset();
    }
    failWrites(queued_, "IPC server stopped");
    // Writes in progress fail from their own completion.
}

void PipeServer::stop() {
    {
        // Every send taken before this point runs before the shutdown.
        std::lock_guard lock(sendMutex_);
        closed_ = true;
        if (thread_.joinable()) {
            boost::asio::post(io_, [this] { shutdownOnThread(); });
        }
    }
    if (thread_.joinable()) {
        // With the guard gone, run() returns once the closed operations have delivered their
        // errors.
        work_.reset();
        thread_.join();
    } else {
        shutdownOnThread();
        work_.reset();
        io_.run();
    }
    sink_.finished(sink_.context);
}

}  // namespace brisel::ipc
