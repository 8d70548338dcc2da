// Recording hot keys from key events as X11 delivers them (native scan code
// = evdev code + 8), the rows' subtitles, the recorder's checks and the road
// of a stored binding to the hot-key manager.

#include "app/managers/hot_key_manager.h"
#include "app/views/hotkeys/hot_key_models.h"
#include "app/views/hotkeys/hot_key_recording.h"
#include "tests/support/test_util.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace brisel {
namespace {

// The native scan code X11 gives for an evdev key.
constexpr quint32 native(int evdev) { return static_cast<quint32>(evdev + 8); }

using K = KeyboardModifier;

// The modifiers go in with a Qt key of 0, so only the scan code can tell the recorder what they
// are. KEY_A then completes the combination, and left and right variants of a modifier must both
// end up as the same K value.
TEST(HotKeyRecording, ModifiersComeFromThePressedSetInDeclarationOrder) {
    struct Case {
        std::vector<int> held;  // evdev codes, in the order pressed
        OrderedSet<K> expected;
    };
    // The expected sets list their members in the enum's order, not in the order pressed: Shift,
    // Ctrl, Alt going down must be recorded as alt, control, shift. The empty case checks that a
    // plain key gets no modifiers at all.
    const std::vector<Case> cases = {
        {{KEY_LEFTSHIFT, KEY_LEFTCTRL, KEY_LEFTALT}, {K::alt, K::control, K::shift}},
        {{KEY_RIGHTALT, KEY_RIGHTCTRL, KEY_RIGHTSHIFT}, {K::alt, K::control, K::shift}},
        {{KEY_CAPSLOCK}, {K::capsLock}},
        {{KEY_LEFTMETA, KEY_FN}, {K::fn, K::meta}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // A new cell and recorder for each case, so that keys still held from the last case cannot
        // add modifiers to this one.
        Cell<std::vector<HotKeyAction>> stored("hotKeyActionsProvider", {});
        HotKeyRecorderModel recorder(stored);
        recorder.setAction(QStringLiteral("mode"));
        for (int key : c.held) recorder.keyPressed(native(key), 0);
        // Layout aside: the event says "Q" (AZERTY) for the key that is A.
        recorder.keyPressed(native(KEY_A), Qt::Key_Q);
        // Usage 0x04 of the HID keyboard page is the key at the US "A" position. Had the Qt key
        // decided, Qt::Key_Q would have given the usage of Q, 0x14.
        EXPECT_EQ(recorder.recorded().key, std::int64_t(hid::keyboard(0x04)));
        EXPECT_TRUE(recorder.recorded().modifiers == c.expected) << c.held.size();
    }
}

TEST(HotKeyRecording, TheSamePhysicalKeyGivesTheSameUsageUnderEveryLayout) {
    // US, AZERTY and a Cyrillic layout name different symbols for one key.
    for (int qtKey : {int(Qt::Key_A), int(Qt::Key_Q), 0x0444 /* ф */}) {
        // KEY_A is 30 in evdev, so each event carries scan code 38. The Qt key changes with the
        // layout, and the result must not.
        EXPECT_EQ(physicalKeyOfEvent(native(KEY_A), qtKey), hid::keyboard(0x04));
    }
    EXPECT_EQ(physicalKeyOfEvent(native(KEY_F5), Qt::Key_F5), hid::keyboard(0x3E));
    // Without a scan code (an event made up by a test harness) the Qt key counts.
    EXPECT_EQ(physicalKeyOfEvent(0, Qt::Key_B), hid::keyboard(0x05));
    // physicalKeyFromEvdev takes the bare evdev code, without the offset of 8 that native() adds
    // for the event functions.
    EXPECT_EQ(physicalKeyFromEvdev(KEY_LEFTCTRL), physical_key::controlLeft);
    // Evdev code 0 is KEY_RESERVED and names no key. The answer is an empty optional, which a
    // caller has to check before using it as a usage.
    EXPECT_EQ(physicalKeyFromEvdev(0), std::nullopt);
}

TEST(HotKeyRecording, AModifierPressedAloneIsTheKey) {
    // The third argument is the set of keys that are down, and it already holds the key just
    // pressed. That key must be left out when the modifiers are worked out, or Ctrl alone would be
    // recorded as Ctrl with itself as its modifier.
    HotKeyAction binding =
        recordKeyDown(HotAction::start, physical_key::controlLeft, {physical_key::controlLeft});
    EXPECT_EQ(binding.key, std::int64_t(physical_key::controlLeft));
    EXPECT_TRUE(binding.modifiers.empty());
}

TEST(HotKeyRecording, SubtitlesFollowTheKeyLabels) {
    EXPECT_EQ(hotKeySubtitle(HotKeyAction(HotAction::start)), QStringLiteral("No HotKey"));
    // Modifiers are joined by spaces and the key follows after a plus sign. A modifier does not
    // remember its side, so the label of the left-hand key stands for it.
    EXPECT_EQ(hotKeySubtitle(HotKeyAction(HotAction::start, hid::keyboard(0x04), {K::control, K::shift})),
              KeyboardKeyExt::label(physical_key::controlLeft) + " " +
                  KeyboardKeyExt::label(physical_key::shiftLeft) + "+" +
                  KeyboardKeyExt::label(hid::keyboard(0x04)));
    EXPECT_EQ(hotKeySubtitle(HotKeyAction(HotAction::start, hid::keyboard(0x3A), {K::alt})),
              QStringLiteral("ALT+F1"));
    // A binding without modifiers shows its key alone.
    EXPECT_EQ(hotKeySubtitle(HotKeyAction(HotAction::tun, hid::keyboard(0x05))), QStringLiteral("B"));
}

TEST(HotKeyRecording, TheSuperKeyIsNamedSoAndModifiersKeepTheirStoredOrder) {
    struct Case {
        // Each binding is checked in both forms: the one-line subtitle and the list of separate
        // labels. The two must name the same parts in the same order, with the key last.
        HotKeyAction binding;
        const char* subtitle;
        QStringList labels;
    };
    const std::vector<Case> cases = {
        {HotKeyAction(HotAction::start, hid::keyboard(0x3A), {K::meta}), "SUPER+F1", {"SUPER", "F1"}},
        // The modifiers read in the order they are stored in.
        {HotKeyAction(HotAction::view, hid::keyboard(0x04), {K::alt, K::control, K::meta, K::shift}),
         "ALT CTRL SUPER SHIFT+A",
         {"ALT", "CTRL", "SUPER", "SHIFT", "A"}},
        {HotKeyAction(HotAction::mode, hid::keyboard(0x04), {K::control, K::shift}),
         "CTRL SHIFT+A",
         {"CTRL", "SHIFT", "A"}},
        {HotKeyAction(HotAction::proxy, hid::keyboard(0x05), {K::alt, K::capsLock, K::fn}),
         "ALT CAPSLOCK FN+B",
         {"ALT", "CAPSLOCK", "FN", "B"}},
        // The Super key itself as the key, and the right one as well.
        {HotKeyAction(HotAction::tun, physical_key::metaRight, {K::control}),
         "CTRL+SUPER",
         {"CTRL", "SUPER"}},
        {HotKeyAction(HotAction::tun, physical_key::metaLeft), "SUPER", {"SUPER"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtitle);
        EXPECT_EQ(hotKeySubtitle(c.binding), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(hotKeyLabels(c.binding), c.labels);
    }
    // A recorded binding keeps the declaration order whatever order the keys went down in.
    const HotKeyAction recorded = recordKeyDown(
        HotAction::start, hid::keyboard(0x04),
        {physical_key::shiftLeft, physical_key::metaLeft, physical_key::controlLeft, hid::keyboard(0x04)});
    // The pressed set also holds the A key itself. It is no modifier and drops out, so shift,
    // meta, control and A leave control, meta and shift.
    EXPECT_TRUE(recorded.modifiers == OrderedSet<K>({K::control, K::meta, K::shift}));
    EXPECT_EQ(hotKeySubtitle(recorded), QStringLiteral("CTRL SUPER SHIFT+A"));
    // A key other than Super, here F1, keeps the label that KeyboardKeyExt gives it.
    EXPECT_EQ(hotKeyKeyLabel(hid::keyboard(0x3A)), KeyboardKeyExt::label(hid::keyboard(0x3A)));
}

// GoogleTest builds a new fixture for each test, so every test starts from an empty list of
// bindings. The models are built on this cell, which lets a test change it or read it back
// directly.
class HotKeyModelsTest : public ::testing::Test {
  protected:
    Cell<std::vector<HotKeyAction>> stored{"hotKeyActionsProvider", {}};
};

TEST_F(HotKeyModelsTest, TheRecorderShowsTheSuperKey) {
    HotKeyRecorderModel recorder(stored);
    recorder.setAction(QStringLiteral("view"));
    recorder.keyPressed(native(KEY_LEFTSHIFT), Qt::Key_Shift);
    recorder.keyPressed(native(KEY_LEFTMETA), Qt::Key_Meta);
    recorder.keyPressed(native(KEY_LEFTCTRL), Qt::Key_Control);
    recorder.keyPressed(native(KEY_F1), Qt::Key_F1);
    EXPECT_EQ(recorder.modifierLabels(), (QStringList{"CTRL", "SUPER", "SHIFT"}));
    EXPECT_EQ(recorder.keyLabel(), QStringLiteral("F1"));
    // The recorder keeps track of the keys that are down. Without letting go of Shift, Meta and
    // Ctrl here, the next press would be recorded together with them.
    recorder.releaseAll();
    recorder.keyPressed(native(KEY_RIGHTMETA), Qt::Key_Super_R);
    EXPECT_EQ(recorder.keyLabel(), QStringLiteral("SUPER"));
    EXPECT_TRUE(recorder.modifierLabels().isEmpty());
}

TEST_F(HotKeyModelsTest, TheListHasFiveRowsThatFollowTheirOwnBinding) {
    HotKeyListModel rows(stored);
    // The stored list is empty, yet there are five rows: the rows stand for the actions, and an
    // action without an entry shows as unbound.
    ASSERT_EQ(rows.rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(rows.index(row).data(HotKeyListModel::SubtitleRole).toString(),
                  QStringLiteral("No HotKey"));
    }
    EXPECT_EQ(rows.index(2).data(HotKeyListModel::TitleKeyRole).toString(), QStringLiteral("action_mode"));
    // The spy starts after the first reads, so its count covers just the change made by the next
    // set().
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    stored.set({HotKeyAction(HotAction::proxy, hid::keyboard(0x13), {K::control})});
    // One binding was added, so one dataChanged is expected, not one per row. The assertion also
    // guards the at(0) below, which needs a recorded signal.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 3);
    EXPECT_EQ(rows.index(3).data(HotKeyListModel::SubtitleRole).toString(), QStringLiteral("CTRL+P"));
}

TEST_F(HotKeyModelsTest, TheRecorderChecksBeforeItStoresAndStaysOpenOnAProblem) {
    // The positions matter further down: view is entry 0 and holds Ctrl+Alt+V, start is entry 1
    // and holds Shift+A.
    stored.set({HotKeyAction(HotAction::view, hid::keyboard(0x19), {K::control, K::alt}),
                HotKeyAction(HotAction::start, hid::keyboard(0x04), {K::shift})});
    HotKeyRecorderModel recorder(stored);
    recorder.setAction(QStringLiteral("start"));
    // setAction loads the action's stored binding, so its key shows before anything is pressed.
    EXPECT_EQ(recorder.keyLabel(), QStringLiteral("A"));

    // A modifier alone: no modifier recorded, refused, the recording kept.
    recorder.keyPressed(native(KEY_LEFTSHIFT), Qt::Key_Shift);
    EXPECT_FALSE(recorder.confirm());
    EXPECT_EQ(recorder.error(), QStringLiteral("Please enter the correct hotkey"));
    EXPECT_EQ(recorder.keyLabel(), QStringLiteral("SHIFT"));
    // Shift has to be released, or it would count as held in the next combination and make it
    // differ from the one stored for view.
    recorder.keyReleased(native(KEY_LEFTSHIFT), Qt::Key_Shift);

    // Another action's combination, pressed in another order: a conflict.
    recorder.keyPressed(native(KEY_LEFTALT), Qt::Key_Alt);
    recorder.keyPressed(native(KEY_RIGHTCTRL), Qt::Key_Control);
    // The recorded order is alt, control while view is stored as control, alt. The comparison must
    // disregard the order to find the conflict.
    recorder.keyPressed(native(KEY_V), Qt::Key_V);
    // A new press clears the message of the last refusal. The conflict itself is not reported
    // until confirm() is called.
    EXPECT_TRUE(recorder.error().isEmpty());
    EXPECT_FALSE(recorder.confirm());
    EXPECT_EQ(recorder.error(), QStringLiteral("Hotkey conflict"));
    // A refused confirm() must not add an entry to the list.
    EXPECT_EQ(stored.value().size(), 2u);
    recorder.releaseAll();

    // The action's own combination is no conflict with itself.
    recorder.keyPressed(native(KEY_LEFTSHIFT), Qt::Key_Shift);
    recorder.keyPressed(native(KEY_A), Qt::Key_A);
    EXPECT_TRUE(recorder.confirm());
    EXPECT_EQ(recorder.modifierLabels(), QStringList{QStringLiteral("SHIFT")});

    // A new combination replaces the action's entry in place.
    recorder.releaseAll();
    recorder.keyPressed(native(KEY_LEFTCTRL), Qt::Key_Control);
    recorder.keyPressed(native(KEY_CAPSLOCK), Qt::Key_CapsLock);
    recorder.keyPressed(native(KEY_K), Qt::Key_K);
    EXPECT_TRUE(recorder.confirm());
    ASSERT_EQ(stored.value().size(), 2u);
    // Still entry 1, behind view. Appending the new combination instead would have left two
    // entries for start.
    EXPECT_TRUE(stored.value()[1] ==
                HotKeyAction(HotAction::start, hid::keyboard(0x0E), {K::capsLock, K::control}));

    // Remove keeps the entry without a key.
    recorder.remove();
    // remove() writes to the cell at once; no confirm() follows it.
    ASSERT_EQ(stored.value().size(), 2u);
    EXPECT_TRUE(stored.value()[1] == HotKeyAction(HotAction::start));

    // A new action's entry is appended.
    HotKeyRecorderModel other(stored);
    other.setAction(QStringLiteral("tun"));
    other.keyPressed(native(KEY_LEFTMETA), Qt::Key_Meta);
    other.keyPressed(native(KEY_T), Qt::Key_T);
    EXPECT_TRUE(other.confirm());
    ASSERT_EQ(stored.value().size(), 3u);
    EXPECT_EQ(stored.value()[2].action, HotAction::tun);
}

TEST_F(HotKeyModelsTest, EscapeClosesTheRecorderUntilSomethingIsRecorded) {
    HotKeyRecorderModel recorder(stored);
    recorder.setAction(QStringLiteral("view"));
    // The return value tells the caller whether the recorder took the key. With nothing recorded
    // Escape is passed up, which lets the view close, and hasKey() stays false.
    EXPECT_FALSE(recorder.keyPressed(native(KEY_ESC), Qt::Key_Escape));
    EXPECT_FALSE(recorder.hasKey());
    EXPECT_TRUE(recorder.keyPressed(native(KEY_LEFTCTRL), Qt::Key_Control));
    // Ctrl has been recorded by now, so Escape is taken like any other key and Ctrl+Escape can be
    // bound.
    EXPECT_TRUE(recorder.keyPressed(native(KEY_ESC), Qt::Key_Escape));
    EXPECT_EQ(recorder.keyLabel(), QStringLiteral("ESCAPE"));
    EXPECT_EQ(recorder.modifierLabels(), QStringList{QStringLiteral("CTRL")});
}

// Records what the manager registers.
class RecordingBackend : public HotKeyBackend {
  public:
    // Clearing the list mirrors what a real backend would hold afterwards, so registered shows the
    // current registrations and not a history of all calls.
    QCoro::Task<void> unregisterAll() override {
        registered.clear();
        co_return;
    }
    // The name and the callback are ignored, since no hot key is fired here. Returning true
    // reports the key as registered.
    QCoro::Task<bool> registerKey(QString, PhysicalKey key, std::set<KeyboardModifier> modifiers,
                                  std::function<void()>) override {
        registered.push_back({key, std::move(modifiers)});
        co_return true;
    }
    std::vector<std::pair<PhysicalKey, std::set<KeyboardModifier>>> registered;
};

TEST_F(HotKeyModelsTest, AStoredBindingReachesTheHotKeyManager) {
    // The backend is declared before the manager that uses it, so it is destroyed after it.
    RecordingBackend backend;
    HotKeyManager manager(backend, [](HotAction) {});
    // As the shell wires it: every change of the stored list.
    listen(stored, &manager,
           [&manager](const std::vector<HotKeyAction>& list) { manager.setBindings(list); });
    HotKeyRecorderModel recorder(stored);
    recorder.setAction(QStringLiteral("proxy"));
    recorder.keyPressed(native(KEY_LEFTCTRL), Qt::Key_Control);
    recorder.keyPressed(native(KEY_LEFTSHIFT), Qt::Key_Shift);
    recorder.keyPressed(native(KEY_P), Qt::Key_P);
    ASSERT_TRUE(recorder.confirm());
    // Registration runs in coroutines, so the test waits. Both conditions are needed: the manager
    // may also be idle when nothing has been registered yet.
    ASSERT_TRUE(test::waitFor([&] { return manager.idle().isCompleted() && !backend.registered.empty(); }));
    ASSERT_EQ(backend.registered.size(), 1u);
    EXPECT_EQ(backend.registered[0].first, hid::keyboard(0x13));
    // A std::set compares without regard to the order in which the modifiers were pressed or
    // stored.
    EXPECT_EQ(backend.registered[0].second, (std::set<KeyboardModifier>{K::control, K::shift}));
}

}  // namespace
}  // namespace brisel
