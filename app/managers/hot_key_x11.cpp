// The system hot-key backends: key grabs on the X11 root window, and the one
// that registers nothing where there is no global grab (Wayland).

#include "app/common/common_print.h"
#include "app/managers/hot_key_manager.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace brisel {

// Goes from the physical key through Qt's key code to the keysym. The order of the tests matters,
// because the printable range further down also covers the letters.
std::optional<std::uint32_t> keysymOf(PhysicalKey key) {
    const std::optional<int> qtKey = KeyboardKeyExt::toQtKey(key);
    if (!qtKey) {
        return std::nullopt;
    }
    const int code = *qtKey;
    // Qt codes letters as capitals, while X lists the small letter as a key's unshifted symbol:
    // Key_A, 0x41, becomes 0x61.
    if (code >= Qt::Key_A && code <= Qt::Key_Z) {
        return static_cast<std::uint32_t>(code - Qt::Key_A + 'a');
    }
    // In this range Qt's codes and the X keysyms are the same numbers, so Key_5 stays 0x35.
    if (code >= Qt::Key_Space && code <= Qt::Key_AsciiTilde) {
        return static_cast<std::uint32_t>(code);
    }
    // Both sides number the function keys in a row: F5 is 0xffbe + 4 = 0xffc2.
    if (code >= Qt::Key_F1 && code <= Qt::Key_F24) {
        return static_cast<std::uint32_t>(0xffbe + (code - Qt::Key_F1));
    }
    static const std::map<int, std::uint32_t> special{
        {Qt::Key_Escape, 0xff1b},  {Qt::Key_Tab, 0xff09},        {Qt::Key_Backspace, 0xff08},
        {Qt::Key_Return, 0xff0d},  {Qt::Key_Enter, 0xff8d},      {Qt::Key_Insert, 0xff63},
        {Qt::Key_Delete, 0xffff},  {Qt::Key_Pause, 0xff13},      {Qt::Key_Print, 0xff61},
        {Qt::Key_Home, 0xff50},    {Qt::Key_End, 0xff57},        {Qt::Key_Left, 0xff51},
        {Qt::Key_Up, 0xff52},      {Qt::Key_Right, 0xff53},      {Qt::Key_Down, 0xff54},
        {Qt::Key_PageUp, 0xff55},  {Qt::Key_PageDown, 0xff56},   {Qt::Key_CapsLock, 0xffe5},
        {Qt::Key_NumLock, 0xff7f}, {Qt::Key_ScrollLock, 0xff14},
    };
    const auto found = special.find(code);
    if (found != special.end()) {
        return found->second;
    }
    return std::nullopt;
}

namespace {

// Num Lock has no fixed modifier bit in X; this relies on the usual layout, where it is Mod2.
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;

// Stands in where keys can't be grabbed. Creating it writes the one log line, and each
// registration answers false, which HotKeyManager treats as a refusal.
class NoGlobalHotKeys : public HotKeyBackend {
  public:
    explicit NoGlobalHotKeys(const QString& platform) {
        commonPrint().log(QStringLiteral("global hot keys are not available on ") + platform +
                              QStringLiteral("; the bindings stay saved"),
                          LogLevel::warning);
    }
    QCoro::Task<void> unregisterAll() override { co_return; }
    QCoro::Task<bool> registerKey(QString, PhysicalKey, std::set<KeyboardModifier>,
                                  std::function<void()>) override {
        co_return false;
    }
};

// Grabs keys over an X connection it borrows and does not close. One binding makes two or four
// entries in `grabs_` but a single one in `handlers_`. Key presses on that connection pass through
// Qt's event loop, so a native event filter picks them out.
class XcbHotKeys : public HotKeyBackend, public QAbstractNativeEventFilter {
  public:
    explicit XcbHotKeys(xcb_connection_t* connection) : connection_(connection) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        // The iterator starts at the first screen, so the grabs apply to that screen's root
        // window.
        root_ = xcb_setup_roots_iterator(setup).data->root;
        minKeycode_ = setup->min_keycode;
        maxKeycode_ = setup->max_keycode;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~XcbHotKeys() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
        ungrabAll();
    }

    QCoro::Task<void> unregisterAll() override {
        ungrabAll();
        co_return;
    }

    // Grants a binding whole or not at all: false when a modifier or the key has no X counterpart,
    // or when the server refuses one of the grabs.
    QCoro::Task<bool> registerKey(QString, PhysicalKey key, std::set<KeyboardModifier> modifiers,
                                  std::function<void()> onKeyDown) override {
        const std::optional<std::uint32_t> keysym = keysymOf(key);
        const std::optional<xcb_keycode_t> keycode = keysym ? keycodeOf(*keysym) : std::nullopt;
        std::uint16_t mask = 0;
        for (KeyboardModifier modifier : modifiers) {
            switch (modifier) {
                case KeyboardModifier::alt:
                    // Alt as Mod1 and, below, meta as Mod4 follow the usual X modifier layout.
                    mask |= XCB_MOD_MASK_1;
                    break;
                case KeyboardModifier::capsLock:
                    mask |= XCB_MOD_MASK_LOCK;
                    break;
                case KeyboardModifier::control:
                    mask |= XCB_MOD_MASK_CONTROL;
                    break;
                case KeyboardModifier::meta:
                    mask |= XCB_MOD_MASK_4;
                    break;
                case KeyboardModifier::shift:
                    mask |= XCB_MOD_MASK_SHIFT;
                    break;
                case KeyboardModifier::fn:
                    // Refuses the whole binding; grabbing without Fn would make the plain
                    // combination fire as well.
                    co_return false;  // no X modifier
            }
        }
        if (!keycode) {
            co_return false;
        }
        // The same key with Num Lock and Caps Lock on or off.
        std::vector<std::uint16_t> variants{mask, static_cast<std::uint16_t>(mask | kNumLock)};
        // X compares modifiers exactly, so each lock state needs its own grab. Control, 0x04,
        // gives 0x04, 0x14, 0x06 and 0x16. A binding that itself includes Caps Lock needs only the
        // two Num Lock variants.
        if ((mask & XCB_MOD_MASK_LOCK) == 0) {
            variants.push_back(mask | XCB_MOD_MASK_LOCK);
            variants.push_back(mask | XCB_MOD_MASK_LOCK | kNumLock);
        }
        bool granted = true;
        std::vector<std::pair<xcb_keycode_t, std::uint16_t>> grabbed;
        for (std::uint16_t variant : variants) {
            xcb_void_cookie_t cookie = xcb_grab_key_checked(connection_, 1, root_, variant, *keycode,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // Waits for the server's answer, so a combination another client has already grabbed
            // is noticed here. The error is allocated by xcb and freed by the caller.
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                std::free(error);
                granted = false;
                break;
            }
            grabbed.emplace_back(*keycode, variant);
        }
        // Gives back the variants already granted. Left in place, they would hold the key for some
        // lock states only, and ungrabAll would not know of them.
        if (!granted) {
            for (const auto& [code, variant] : grabbed) {
                xcb_ungrab_key(connection_, code, root_, variant);
            }
            xcb_flush(connection_);
            co_return false;
        }
        for (const auto& entry : grabbed) {
            grabs_.push_back(entry);
        }
        // Stored under the mask without the added lock bits, the form nativeEventFilter looks up.
        // A later binding with the same keycode and mask replaces this handler.
        handlers_[{*keycode, mask}] = std::move(onKeyDown);
        xcb_flush(connection_);
        co_return true;
    }

    // Returns true, which keeps the event from Qt, only when a binding matches; other events go on
    // as usual.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit marks events sent with SendEvent; masking it off leaves the event type.
        if ((event->response_type & ~0x80) != XCB_KEY_PRESS) {
            return false;
        }
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (press->event != root_) {
            return false;
        }
        // Undoes the lock variants in two steps. Control with both locks arrives as 0x16; without
        // Num Lock it is 0x06, and if that has no handler, dropping Caps Lock gives 0x04. Caps
        // Lock is kept for the first lookup so that bindings including it are found.
        const std::uint16_t state = press->state & static_cast<std::uint16_t>(~kNumLock);
        auto found = handlers_.find({press->detail, state});
        if (found == handlers_.end()) {
            found = handlers_.find({press->detail, static_cast<std::uint16_t>(state & ~XCB_MOD_MASK_LOCK)});
        }
        if (found == handlers_.end()) {
            return false;
        }
        // Copied because the handler may lead to ungrabAll, which clears `handlers_` and would
        // destroy the function while it runs.
        const std::function<void()> handler = found->second;
        if (handler) {
            handler();
        }
        return true;
    }

  private:
    // Searches the server's current keyboard mapping; the lowest keycode that carries the keysym
    // wins, and none is returned when the request fails or nothing matches.
    std::optional<xcb_keycode_t> keycodeOf(std::uint32_t keysym) {
        // Fits in eight bits because X keycodes start at 8 or above: 8 to 255 makes 248.
        const std::uint8_t count = static_cast<std::uint8_t>(maxKeycode_ - minKeycode_ + 1);
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, minKeycode_, count), nullptr);
        if (reply == nullptr) {
            return std::nullopt;
        }
        std::optional<xcb_keycode_t> result;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
        const int perCode = reply->keysyms_per_keycode;
        // The reply is one flat table with `perCode` symbols a key. With 7 a key, offset 2 and
        // column 1 is entry 15. Only the first two columns, plain and Shift, are searched.
        for (int code = 0; code < count && !result; ++code) {
            for (int column = 0; column < perCode && column < 2; ++column) {
                if (symbols[code * perCode + column] == keysym) {
                    // `code` counts from the lowest keycode, so offset 30 with a minimum of 8 is
                    // keycode 38.
                    result = static_cast<xcb_keycode_t>(minKeycode_ + code);
                    break;
                }
            }
        }
        // `symbols` points into the reply, so it is freed only after the search.
        std::free(reply);
        return result;
    }

    // Empties both containers together, so no handler remains for a key that was released. The
    // flush is needed because xcb buffers requests and nothing here waits for a reply.
    void ungrabAll() {
        for (const auto& [code, variant] : grabs_) {
            xcb_ungrab_key(connection_, code, root_, variant);
        }
        grabs_.clear();
        handlers_.clear();
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    // The constructor replaces both limits with those the server reports.
    xcb_keycode_t minKeycode_ = 8;
    xcb_keycode_t maxKeycode_ = 255;
    // Holds the exact masks grabbed, lock bits included, since each ungrab must name the same
    // combination as its grab.
    std::vector<std::pair<xcb_keycode_t, std::uint16_t>> grabs_;
    std::map<std::pair<xcb_keycode_t, std::uint16_t>, std::function<void()>> handlers_;
};

}  // namespace

// Never returns null: if the platform isn't xcb, or the application or its connection can't be
// had, the backend that registers nothing is used. Call it once the QGuiApplication exists, or X11
// can't be chosen.
std::unique_ptr<HotKeyBackend> makeSystemHotKeyBackend() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>()) {
            if (xcb_connection_t* connection = x11->connection()) {
                return std::make_unique<XcbHotKeys>(connection);
            }
        }
    }
    const QString platform = QGuiApplication::platformName() == QLatin1String("wayland")
                                 ? QStringLiteral("Wayland")
                                 : QStringLiteral("the platform \"") + QGuiApplication::platformName() + u'"';
    return std::make_unique<NoGlobalHotKeys>(platform);
}

}  // namespace brisel
