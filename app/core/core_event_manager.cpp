/*
 * Carries core events from a callback's JSON to the listeners in two stages. The sink parses the
 * arguments and queues the events; a posted drain later empties the queue and decodes each payload
 * anew for each listener. The flag drainScheduled_ lets a burst of events share one posted drain,
 * and the shared cell self_ tells that drain whether the manager still exists. Standard exceptions
 * from parsing or dispatch are logged, so one bad event does not hold up the next.
 */
#include "app/core/core_event_manager.h"

#include "app/common/async/future.h"
#include "app/common/service_slot.h"
#include "app/core/core_log.h"

#include <algorithm>
#include <stdexcept>

namespace brisel {

namespace {

const Json& requireObject(const Json& data) {
    if (!data.is_object()) {
        throw std::invalid_argument(std::string("expected an object, got ") + data.type_name());
    }
    return data;
}

std::string requireText(const Json& data) {
    if (!data.is_string()) {
        throw std::invalid_argument(std::string("expected a text, got ") + data.type_name());
    }
    return data.get<std::string>();
}

}  // namespace

std::vector<CoreEvent> coreEventsFromData(const Json& data) {
    std::vector<CoreEvent> events;
    const auto readOne = [&events](const Json& element) {
        if (!element.is_object()) {
            return;
        }
        try {
            events.push_back(CoreEvent::fromJson(element));
        } catch (const std::exception& e) {
            coreLog(LogLevel::error,
                    QStringLiteral("Unable to parse Core event: ") + QString::fromUtf8(e.what()));
        }
    };
    // A lone object must not enter the loop: iterating a JSON object visits its member values, not
    // the object itself.
    if (data.is_array()) {
        for (const auto& element : data) {
            readOne(element);
        }
    } else {
        readOne(data);
    }
    return events;
}

// Empties the cell that posted drains share, so a drain still waiting in the event loop does
// nothing instead of using a destroyed manager.
CoreEventManager::~CoreEventManager() { *self_ = nullptr; }

void CoreEventManager::sendEvent(CoreEvent event) {
    queue_.push_back(std::move(event));
    // Three events sent before the drain runs post one callback, which delivers all three.
    if (drainScheduled_) {
        return;
    }
    drainScheduled_ = true;
    async_detail::post([self = self_] {
        if (*self != nullptr) {
            (*self)->drain();
        }
    });
}

void CoreEventManager::drain() {
    // Cleared before the loop, so an event sent by a listener posts a new drain. The running loop
    // already picks that event up, and the later drain then finds the queue empty.
    drainScheduled_ = false;
    while (!queue_.empty()) {
        CoreEvent event = std::move(queue_.front());
        queue_.pop_front();
        dispatch(event);
    }
}

void CoreEventManager::dispatch(const CoreEvent& event) {
    const auto listeners = listeners_;
    for (CoreEventListener* listener : listeners) {
        // The try sits inside the listener loop, so a listener that throws does not keep the event
        // from the next one. A payload that does not decode is therefore logged once per listener,
        // and not at all when none is registered.
        try {
            const Json& data = event.data;
            switch (event.type) {
                case CoreEventType::log:
                    listener->onLog(Log::fromJson(requireObject(data)));
                    break;
                case CoreEventType::delay:
                    listener->onDelay(Delay::fromJson(requireObject(data)));
                    break;
                case CoreEventType::request:
                    listener->onRequest(TrackerInfo::fromJson(requireObject(data)));
                    break;
                case CoreEventType::loaded:
                    listener->onLoaded(requireText(data));
                    break;
                case CoreEventType::crash:
                    listener->onCrash(requireText(data));
                    break;
                case CoreEventType::geoUpdate: {
                    const Json& object = requireObject(data);
                    auto type = object.find("type");
                    auto updating = object.find("updating");
                    if (type == object.end() || !type->is_string()) {
                        throw std::invalid_argument("\"type\" must be a text");
                    }
                    if (updating == object.end() || !updating->is_boolean()) {
                        throw std::invalid_argument("\"updating\" must be a truth value");
                    }
                    bool skipped = false;
                    // The flag and the error text may be missing or null, giving false and no
                    // error, but a present value of another type rejects the event.
                    if (auto it = object.find("skipped"); it != object.end() && !it->is_null()) {
                        if (!it->is_boolean()) {
                            throw std::invalid_argument("\"skipped\" must be a truth value");
                        }
                        skipped = it->get<bool>();
                    }
                    std::optional<std::string> error;
                    if (auto it = object.find("error"); it != object.end() && !it->is_null()) {
                        error = requireText(*it);
                    }
                    listener->onGeoUpdate(type->get<std::string>(), updating->get<bool>(), skipped, error);
                    break;
                }
            }
        } catch (const std::exception& e) {
            coreLog(LogLevel::error,
                    QStringLiteral("Unable to dispatch Core event %1: %2")
                        .arg(QString::fromUtf8(enumName(event.type).data()), QString::fromUtf8(e.what())));
        }
    }
}

void CoreEventManager::addListener(CoreEventListener* listener) { listeners_.push_back(listener); }

void CoreEventManager::removeListener(CoreEventListener* listener) {
    // Takes out the first match: removing A from A, B, A leaves B, A. An unregistered listener is
    // ignored.
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) {
        listeners_.erase(it);
    }
}

CoreEventManager& coreEventManager() { return ServiceSlot<CoreEventManager>::require("coreEventManager()"); }

std::function<void(const Json& arguments)> coreEventSink(CoreEventManager& manager) {
    // The manager is held by reference, so it must outlive the returned function.
    return [&manager](const Json& arguments) {
        for (auto& event : coreEventsFromData(arguments)) {
            manager.sendEvent(std::move(event));
        }
    };
}

}  // namespace brisel
