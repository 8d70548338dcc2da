#pragma once

// Physical keys of hot keys: USB HID usages (usage page in the upper 16 bits,
// usage id in the lower ones), their display labels and the mapping from and
// to Qt key codes.

#include <QString>

#include <cstdint>
#include <optional>

namespace brisel {

using PhysicalKey = std::uint32_t;

namespace hid {
// A key of the keyboard usage page (0x07).
constexpr PhysicalKey keyboard(std::uint16_t usage) { return 0x00070000u | usage; }
}  // namespace hid

struct KeyboardKeyExt {
    // The key's label ("A", "ENTER", "→", "CTRL", ...), "Unknown" for a key
    // outside the table of known keys.
    static QString label(PhysicalKey key);
    // The physical key of a Qt key code (a key event's key()); shifted
    // symbols map to the key that produces them on a US layout. None for keys
    // without a physical counterpart here.
    static std::optional<PhysicalKey> fromQtKey(int qtKey);
    // The Qt key code of a physical key (the unshifted symbol).
    static std::optional<int> toQtKey(PhysicalKey key);
};

}  // namespace brisel
