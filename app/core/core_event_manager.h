#pragma once

// The core's events: reading them from the arguments of a "message" callback,
// queueing them, and handing each, decoded by type, to the registered
// listeners in order.

#include "app/models/core_data.h"
#include "app/models/core_messages.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

class CoreEventListener {
  public:
    virtual ~CoreEventListener() = default;
    virtual void onLog(const Log& log) = 0;
    virtual void onDelay(const Delay& delay) = 0;
    virtual void onRequest(const TrackerInfo& request) = 0;
    virtual void onLoaded(const std::string& providerName) = 0;
    virtual void onCrash(const std::string& message) = 0;
    virtual void onGeoUpdate(const std::string& type, bool updating, bool skipped,
                             const std::optional<std::string>& error) = 0;
};

// One event object or a list of them; non-objects are skipped silently, an
// object that does not read as an event is logged and skipped.
std::vector<CoreEvent> coreEventsFromData(const Json& data);

class CoreEventManager {
  public:
    CoreEventManager() = default;
    CoreEventManager(const CoreEventManager&) = delete;
    CoreEventManager& operator=(const CoreEventManager&) = delete;
    ~CoreEventManager();

    // Queues `event`; it is dispatched on a later turn of the event loop,
    // after every event queued before it.
    void sendEvent(CoreEvent event);

    // A listener registered twice is called twice; removing takes out one
    // registration. The listener list must not change during a dispatch.
    void addListener(CoreEventListener* listener);
    void removeListener(CoreEventListener* listener);

  private:
    void drain();
    void dispatch(const CoreEvent& event);

    std::deque<CoreEvent> queue_;
    std::vector<CoreEventListener*> listeners_;
    bool drainScheduled_ = false;
    std::shared_ptr<CoreEventManager*> self_ = std::make_shared<CoreEventManager*>(this);
};

// The installed manager (see app/common/service_slot.h).
CoreEventManager& coreEventManager();

// The RPC client's sink for "message" callbacks: every event read from the
// arguments goes to `manager`, in order.
std::function<void(const Json& arguments)> coreEventSink(CoreEventManager& manager = coreEventManager());

}  // namespace brisel
