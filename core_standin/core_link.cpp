/*
 * Carries framed messages over a local stream socket with one chain of reads and one of writes,
 * each handler starting the next step. Reading stops while too much output waits and resumes once
 * it has drained. The handlers capture this and nothing locks, so the link must outlive them and
 * be used from the thread that runs the io_context.
 */
#include "core_standin/core_link.h"

#include "ipc_bridge/native/ipc_bridge_api.h"

#include <boost/asio/write.hpp>

#include <iostream>

namespace ombrix {

using boost::asio::local::stream_protocol;

CoreLink::CoreLink(boost::asio::io_context& io, MessageHandler onMessage, ClosedHandler onClosed)
    : socket_(io),
      onMessage_(std::move(onMessage)),
      onClosed_(std::move(onClosed)),
      decoder_(IPC_BRIDGE_MAX_MESSAGE) {}

// Blocks until connected and throws on failure; it must succeed before start.
void CoreLink::connect(const std::string& pipeName) {
    socket_.connect(stream_protocol::endpoint(brisel::ipc::abstractSocketName(pipeName)));
}

void CoreLink::start() { readNext(); }

void CoreLink::readNext() {
    socket_.async_read_some(
        boost::asio::buffer(buffer_), [this](const boost::system::error_code& error, std::size_t size) {
            if (closed_) {
                return;
            }
            if (error) {
                close();
                return;
            }
            const bool valid =
                decoder_.feed(buffer_.data(), size, [this](const std::uint8_t* data, std::size_t n) {
                    onMessage_(std::string(reinterpret_cast<const char*>(data), n));
                });
            if (!valid) {
                std::cerr << "OmbrixCore: the pipe sent an oversized message; closing\n";
                close();
                return;
            }
            // The message handler may have closed the link during feed.
            if (closed_) {
                return;
            }
            if (outgoingOverBound()) {
                readPaused_ = true;  // writeNext resumes once the client has caught up
                return;
            }
            readNext();
        });
}

bool CoreLink::outgoingOverBound() const {
    return queued_.size() + writing_.size() > IPC_BRIDGE_MAX_PENDING_FRAMES ||
           outgoingBytes_ > IPC_BRIDGE_MAX_PENDING_BYTES;
}

// Resuming at half the bounds, not just below them, keeps reading from stopping and starting with
// every message.
bool CoreLink::outgoingAtLowWater() const {
    return queued_.size() + writing_.size() <= IPC_BRIDGE_MAX_PENDING_FRAMES / 2 &&
           outgoingBytes_ <= IPC_BRIDGE_MAX_PENDING_BYTES / 2;
}

// The callback also runs for a message that is dropped, so it means the message is done with, not
// that it arrived.
void CoreLink::send(std::string message, std::function<void()> written) {
    if (closed_ || message.size() > IPC_BRIDGE_MAX_MESSAGE) {
        if (written) {
            written();
        }
        return;
    }
    queued_.push_back(
        Outgoing{brisel::ipc::encodeMessage(message.data(), message.size()), std::move(written)});
    outgoingBytes_ += queued_.back().bytes.size();
    writeNext();
}

void CoreLink::writeNext() {
    if (!writing_.empty() || queued_.empty() || closed_) {
        return;
    }
    // The buffers point into writing_, so it stays untouched until the write completes; new
    // messages gather in queued_ for the next batch.
    writing_.swap(queued_);
    std::vector<boost::asio::const_buffer> buffers;
    buffers.reserve(writing_.size());
    for (const auto& item : writing_) {
        buffers.emplace_back(boost::asio::buffer(item.bytes));
    }
    boost::asio::async_write(socket_, buffers, [this](const boost::system::error_code& error, std::size_t) {
        std::deque<Outgoing> done;
        // Emptied before the callbacks run, so a send from one of them can start the next write at
        // once.
        done.swap(writing_);
        for (auto& item : done) {
            outgoingBytes_ -= item.bytes.size();
            if (item.written) {
                item.written();
            }
        }
        if (error) {
            close();
            return;
        }
        writeNext();
        if (readPaused_ && !closed_ && outgoingAtLowWater()) {
            readPaused_ = false;
            readNext();
        }
    });
}

void CoreLink::close() {
    if (closed_) {
        return;
    }
    // Set first, so a callback that calls send or close returns without touching the queue being
    // walked.
    closed_ = true;
    boost::system::error_code ignored;
    socket_.shutdown(stream_protocol::socket::shutdown_both, ignored);
    socket_.close(ignored);
    // Messages already being written get their callbacks from the write handler instead.
    for (auto& item : queued_) {
        if (item.written) {
            item.written();
        }
    }
    queued_.clear();
    if (onClosed_) {
        onClosed_();
    }
}

}  // namespace ombrix
