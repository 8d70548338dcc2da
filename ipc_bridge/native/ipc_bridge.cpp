// The library's C entry points: one process-wide server slot.
#include "ipc_bridge/native/ipc_bridge_api.h"
#include "ipc_bridge/native/pipe_server.h"

#include <boost/system/system_error.hpp>

#include <exception>
#include <memory>
#include <mutex>
#include <string>

namespace {

// One text per thread, so a failure elsewhere cannot replace it. A successful call does not clear
// it: it means something only right after a call returned -1.
thread_local std::string lastError;

// `controlMutex` serialises restart and stop (which may block while a server
// thread ends); `slotMutex` guards the slot itself and is never held while
// waiting, so a sink may send from the server thread at any time.
std::mutex controlMutex;
std::mutex slotMutex;
// Null while no server runs. Shared ownership keeps a server object alive for a caller that
// fetched it just before another thread took it out of the slot.
std::shared_ptr<brisel::ipc::PipeServer> slot;

int fail(std::string text) {
    lastError = std::move(text);
    return -1;
}

std::shared_ptr<brisel::ipc::PipeServer> currentServer() {
    std::lock_guard lock(slotMutex);
    return slot;
}

// Takes the running server out of the slot and stops it.
void stopCurrent() {
    std::shared_ptr<brisel::ipc::PipeServer> server;
    {
        std::lock_guard lock(slotMutex);
        // Moving leaves the slot null, so from here on new sends find no server. The stop itself
        // comes after the lock is released, since a sink sending from the server thread needs this
        // mutex.
        server = std::move(slot);
    }
    if (server) {
        server->stop();
    }
}

}  // namespace

extern "C" {

IPC_BRIDGE_EXPORT uint32_t ipc_bridge_interface_hash(void) { return IPC_BRIDGE_INTERFACE_HASH; }

IPC_BRIDGE_EXPORT int ipc_bridge_init(void) { return 0; }

IPC_BRIDGE_EXPORT int ipc_bridge_restart_server(const char* pipe_name, ipc_bridge_sink sink) {
    if (pipe_name == nullptr || sink.frame == nullptr || sink.finished == nullptr) {
        return fail("IPC server needs a pipe name and a sink");
    }
    // Tested before controlMutex is taken: stopping may wait for the server thread to end, and
    // that thread would be waiting for itself.
    if (brisel::ipc::PipeServer::onServerThread()) {
        return fail("IPC server cannot be restarted from its own thread");
    }
    std::lock_guard control(controlMutex);
    // Bad arguments have already returned, so they leave a running server untouched. From here on
    // the old one is gone, even if the new one fails to start.
    stopCurrent();
    try {
        auto server = std::make_shared<brisel::ipc::PipeServer>(pipe_name, sink);
        server->start();
        std::lock_guard lock(slotMutex);
        // Stored only after start() has returned; when it throws, the slot stays empty.
        slot = std::move(server);
        return 0;
    } catch (const boost::system::system_error& error) {
        return fail(std::string("IPC server cannot listen on ") + pipe_name + ": " + error.code().message());
    } catch (const std::exception& error) {
        return fail(std::string("IPC server cannot start: ") + error.what());
    }
}

IPC_BRIDGE_EXPORT int ipc_bridge_send(const uint8_t* data, size_t size, ipc_bridge_send_done done,
                                      void* context) {
    auto server = currentServer();
    if (!server) {
        return fail("IPC server is not running");
    }
    // A null pointer with size 0 is accepted and queues an empty message.
    if (data == nullptr && size > 0) {
        return fail("IPC message has no bytes");
    }
    try {
        if (!server->send(std::vector<std::uint8_t>(data, data + size), done, context)) {
            return fail("IPC server is not running");
        }
    } catch (const std::exception& error) {
        return fail(std::string("IPC message cannot be queued: ") + error.what());
    }
    return 0;
}

IPC_BRIDGE_EXPORT int ipc_bridge_stop_server(void) {
    if (brisel::ipc::PipeServer::onServerThread()) {
        return fail("IPC server cannot be stopped from its own thread");
    }
    std::lock_guard control(controlMutex);
    stopCurrent();
    return 0;
}

IPC_BRIDGE_EXPORT void ipc_bridge_frame_handled(void* sink_context, size_t size) {
    auto server = currentServer();
    // A late report for a replaced server carries the old context and is ignored, so that it does
    // not lower the pending counts of the new one.
    if (server && server->sink().context == sink_context) {
        server->frameHandled(size);
    }
}

// The pointer refers to this thread's own string and holds until the next failing call on the
// thread; copy the text to keep it.
IPC_BRIDGE_EXPORT const char* ipc_bridge_last_error(void) { return lastError.c_str(); }

}  // extern "C"
