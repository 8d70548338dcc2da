// A library with the bridge's entry points but another interface hash, as a
// stale copy of the bridge would have.
#include "ipc_bridge/native/ipc_bridge_api.h"

extern "C" {
IPC_BRIDGE_EXPORT uint32_t ipc_bridge_interface_hash(void) { return 0xDEADBEEFu; }
IPC_BRIDGE_EXPORT int ipc_bridge_init(void) { return 0; }
IPC_BRIDGE_EXPORT int ipc_bridge_restart_server(const char*, ipc_bridge_sink) { return -1; }
IPC_BRIDGE_EXPORT int ipc_bridge_send(const uint8_t*, size_t, ipc_bridge_send_done, void*) { return -1; }
IPC_BRIDGE_EXPORT int ipc_bridge_stop_server(void) { return -1; }
IPC_BRIDGE_EXPORT void ipc_bridge_frame_handled(void*, size_t) {}
IPC_BRIDGE_EXPORT const char* ipc_bridge_last_error(void) { return "fake"; }
}
