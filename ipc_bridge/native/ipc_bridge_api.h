/*
 * C interface of the IPC bridge library (libipc_bridge.so / ipc_bridge.dll).
 *
 * The library serves one pipe at a time for the proxy core, on a thread of its
 * own. The client names the pipe with its Windows form `\\.\pipe\<name>`
 * everywhere; on Linux the name maps to the abstract Unix-domain socket whose
 * name is the pipe name itself (see pipe_wire.h).
 *
 * Frames delivered to the sink: one type byte, then the payload.
 *   0 ready         the server listens (payload empty)
 *   1 connected     a peer connected; payload: its process id, 4 bytes
 *                   little-endian, or empty when the id is not known
 *   2 disconnected  the peer went away (payload empty)
 *   3 data          one message of the peer, unchanged
 *   4 error         UTF-8 text: the server failed
 *
 * Between the bridge and the peer every message is a 32-bit little-endian
 * byte count followed by that many bytes.
 *
 * Every call returns 0 on success and -1 on failure; the failure's text is
 * then available from ipc_bridge_last_error() on the same thread.
 */
#ifndef BRISEL_IPC_BRIDGE_API_H
#define BRISEL_IPC_BRIDGE_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define IPC_BRIDGE_EXPORT __declspec(dllexport)
#else
#define IPC_BRIDGE_EXPORT __attribute__((visibility("default")))
#endif

enum {
    IPC_BRIDGE_FRAME_READY = 0,
    IPC_BRIDGE_FRAME_CONNECTED = 1,
    IPC_BRIDGE_FRAME_DISCONNECTED = 2,
    IPC_BRIDGE_FRAME_DATA = 3,
    IPC_BRIDGE_FRAME_ERROR = 4
};

/* Largest message either side accepts, in bytes: 64 MiB. The largest real
 * messages are the core's replies that carry a whole configuration or proxy
 * list; a profile of 10,000 proxies, 100 groups and 100,000 rules is about
 * 7 MiB as JSON, so the cap leaves a margin of about nine times that. A
 * longer length prefix is an error frame, and the peer is dropped. */
#define IPC_BRIDGE_MAX_MESSAGE (64u * 1024u * 1024u)

/* Flow control towards the sink's owner: data frames handed to the sink
 * count as pending until the owner reports them handled with
 * ipc_bridge_frame_handled. While more than IPC_BRIDGE_MAX_PENDING_FRAMES
 * frames or IPC_BRIDGE_MAX_PENDING_BYTES payload bytes are pending, the
 * server reads nothing more from its peer (whose writes then wait in the
 * pipe); reading resumes once both are at half their bound or below. A
 * message already read is always delivered whole, so one message larger
 * than the byte bound still passes. */
#define IPC_BRIDGE_MAX_PENDING_FRAMES 1024u
#define IPC_BRIDGE_MAX_PENDING_BYTES (16u * 1024u * 1024u)

/*
 * Receiver of one server's frames. `frame` is called on the bridge's thread,
 * once per frame, in order; the bytes are valid only during the call.
 * `finished` is called exactly once, after the last frame, when the server is
 * stopped or replaced (from the thread that stops or replaces it). Neither may
 * call ipc_bridge_restart_server or ipc_bridge_stop_server.
 */
typedef struct ipc_bridge_sink {
    void* context;
    void (*frame)(void* context, const uint8_t* frame, size_t size);
    void (*finished)(void* context);
} ipc_bridge_sink;

/* Completion of one send: `error` is NULL once all bytes are written, else
 * the reason they were not. Called exactly once, on the bridge's thread. */
typedef void (*ipc_bridge_send_done)(void* context, const char* error);

/* Hash of this interface description; the binding refuses a library whose
 * hash differs from the one it was built with. */
IPC_BRIDGE_EXPORT uint32_t ipc_bridge_interface_hash(void);

/* One-time set-up; calling it again is harmless. */
IPC_BRIDGE_EXPORT int ipc_bridge_init(void);

/* Stops a running server (its sink finishes), then serves `pipe_name`
 * (UTF-8). On success the sink receives a ready frame first. On failure no
 * server runs and the sink is never called. */
IPC_BRIDGE_EXPORT int ipc_bridge_restart_server(const char* pipe_name, ipc_bridge_sink sink);

/* Queues `size` bytes as one message to the connected peer (the bytes are
 * copied). Returns -1 only when no server runs; every other outcome, also
 * "no peer connected", reaches `done` (which may be NULL). */
IPC_BRIDGE_EXPORT int ipc_bridge_send(const uint8_t* data, size_t size, ipc_bridge_send_done done,
                                      void* context);

/* Stops the server: the peer is dropped, unsent messages fail, the sink
 * finishes before this returns. Stopping when nothing runs succeeds. */
IPC_BRIDGE_EXPORT int ipc_bridge_stop_server(void);

/* Reports one data frame of `size` bytes (type byte included) handled by the
 * owner of the sink whose context is `sink_context` (see the flow control
 * above). Callable from any thread; a report for a server that is no longer
 * running is ignored. */
IPC_BRIDGE_EXPORT void ipc_bridge_frame_handled(void* sink_context, size_t size);

/* Text of the last failure of a call on this thread. */
IPC_BRIDGE_EXPORT const char* ipc_bridge_last_error(void);

typedef uint32_t (*ipc_bridge_interface_hash_fn)(void);
typedef int (*ipc_bridge_init_fn)(void);
typedef int (*ipc_bridge_restart_server_fn)(const char*, ipc_bridge_sink);
typedef int (*ipc_bridge_send_fn)(const uint8_t*, size_t, ipc_bridge_send_done, void*);
typedef int (*ipc_bridge_stop_server_fn)(void);
typedef void (*ipc_bridge_frame_handled_fn)(void*, size_t);
typedef const char* (*ipc_bridge_last_error_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
