#pragma once

// The user's global hot keys. Each pass unregisters everything this client
// registered, then registers every binding that has a key and at least one
// modifier under a fresh id. Passes never overlap: a change that arrives
// during a pass waits, and only the newest list waiting runs next, so no
// duplicate or stale registration remains.
//
// On X11 the keys are grabbed on the root window (xcb); the stored USB HID
// usage becomes a keysym through the key table (KeyboardKeyExt). Wayland has
// no global grab: one log line says so and the bindings stay saved.

#include "app/common/async/future.h"
#include "app/common/keyboard_keys.h"
#include "app/enum/enum.h"
#include "app/models/hot_key_action.h"
#include "app/providers/actions/serial_task_scheduler.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace brisel {

// The system's registration of global keys.
class HotKeyBackend {
  public:
    virtual ~HotKeyBackend() = default;
    virtual QCoro::Task<void> unregisterAll() = 0;
    // False when the system refuses the key.
    virtual QCoro::Task<bool> registerKey(QString id, PhysicalKey key, std::set<KeyboardModifier> modifiers,
                                          std::function<void()> onKeyDown) = 0;
};

// X11 when the application runs on xcb, else the backend that registers
// nothing (after one log line).
std::unique_ptr<HotKeyBackend> makeSystemHotKeyBackend();

// The X11 keysym of a physical key, none when the key table has none.
std::optional<std::uint32_t> keysymOf(PhysicalKey key);

class HotKeyManager : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(HotAction)>;

    HotKeyManager(HotKeyBackend& backend, Handler handler, QObject* parent = nullptr);
    ~HotKeyManager() override;

    // The bindings now; a list equal to the last one given changes nothing.
    void setBindings(const std::vector<HotKeyAction>& bindings);
    // Completes when no pass runs or waits.
    Future<Unit> idle() const { return passQueue_.idle(); }
    int passes() const { return passes_; }

    // Whether a binding is registered at all: a key and a modifier.
    static bool registrable(const HotKeyAction& binding);

  private:
    QCoro::Task<void> updateHotKeys(std::vector<HotKeyAction> bindings);

    HotKeyBackend& backend_;
    Handler handler_;
    std::optional<std::vector<HotKeyAction>> last_;
    // The newest list not yet taken by a pass; at most one pass waits for
    // it, and that pass takes whatever is newest when its turn comes.
    std::optional<std::vector<HotKeyAction>> next_;
    bool passWaiting_ = false;
    int passes_ = 0;
    SerialTaskScheduler passQueue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
