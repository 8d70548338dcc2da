/*
 * Turns the icon names used by the views into one-character strings of the icon font. A
 * compile-time table pairs names with code points; glyph() searches it from the front and falls
 * back to a fixed placeholder when nothing matches. The table is constant and the lookups change
 * no state, so entries may stand in any order, provided that no name occurs twice.
 */
#include "app/theme/icons.h"

#include <QDebug>
#include <QStringView>

#include <array>
#include <cstddef>
#include <string_view>

namespace brisel {

namespace {

struct IconEntry {
    std::string_view name;
    // One UTF-16 unit is enough because the codes listed lie between 0xe000 and 0xf1c5. A code
    // above 0xffff would not compile here, and glyph() would have to build a surrogate pair for
    // it.
    char16_t code;
};

// Names as the views say them; code points of the Material Icons font.
constexpr std::array kIcons{
    IconEntry{"account_box", 0xe851},
    IconEntry{"add", 0xe145},
    IconEntry{"adjust", 0xe39e},
    IconEntry{"arrow_back", 0xe5c4},
    IconEntry{"arrow_back_ios_new", 0xe2ea},
    IconEntry{"arrow_forward", 0xe5c8},
    IconEntry{"arrow_forward_ios", 0xe5e1},
    IconEntry{"auto_mode", 0xec20},
    IconEntry{"block", 0xe14b},
    IconEntry{"brightness_high", 0xe1ac},
    IconEntry{"bolt", 0xea0b},
    IconEntry{"broken_image", 0xe3ad},
    IconEntry{"cancel", 0xe5c9},
    IconEntry{"cloud_download", 0xe2c0},
    IconEntry{"check", 0xe5ca},
    IconEntry{"check_box", 0xe834},
    IconEntry{"check_box_outline_blank", 0xe835},
    IconEntry{"check_circle", 0xe86c},
    IconEntry{"chevron_right", 0xe5cc},
    IconEntry{"clear", 0xe14c},
    IconEntry{"close", 0xe5cd},
    IconEntry{"content_copy", 0xe14d},
    IconEntry{"contrast", 0xeb37},
    IconEntry{"crop_square", 0xe3c6},
    IconEntry{"dark_mode", 0xe51c},
    IconEntry{"delete", 0xe872},
    IconEntry{"description", 0xe873},
    IconEntry{"dns", 0xe875},
    IconEntry{"done", 0xe876},
    IconEntry{"drag_handle", 0xe25d},
    IconEntry{"edit", 0xe3c9},
    IconEntry{"error", 0xe000},
    IconEntry{"error_outline", 0xe001},
    IconEntry{"expand_more", 0xe5cf},
    IconEntry{"file_upload", 0xe2c6},
    IconEntry{"filter_list", 0xe152},
    IconEntry{"filter_none", 0xe3e0},
    IconEntry{"file_download", 0xe2c4},
    IconEntry{"flag", 0xe153},
    IconEntry{"folder", 0xe2c7},
    IconEntry{"help_outline", 0xe8fd},
    IconEntry{"home", 0xe88a},
    IconEntry{"image", 0xe3f4},
    IconEntry{"inbox", 0xe156},
    IconEntry{"info", 0xe88e},
    IconEntry{"info_outline", 0xe88f},
    IconEntry{"keyboard_arrow_down", 0xe313},
    IconEntry{"keyboard_arrow_up", 0xe316},
    IconEntry{"keyboard_arrow_right", 0xe315},
    IconEntry{"language", 0xe894},
    IconEntry{"light_mode", 0xe518},
    IconEntry{"link", 0xe157},
    IconEntry{"list", 0xe896},
    IconEntry{"lock", 0xe897},
    IconEntry{"menu", 0xe5d2},
    IconEntry{"more_vert", 0xe5d4},
    IconEntry{"more_horiz", 0xe5d3},
    IconEntry{"network_check", 0xe640},
    IconEntry{"open_in_browser", 0xe89d},
    IconEntry{"open_in_new", 0xe89e},
    IconEntry{"palette", 0xe40a},
    IconEntry{"person", 0xe7fd},
    IconEntry{"poll", 0xe801},
    IconEntry{"power_settings_new", 0xe8ac},
    IconEntry{"push_pin", 0xf10d},
    IconEntry{"preview", 0xf1c5},
    IconEntry{"qr_code", 0xef6b},
    IconEntry{"radio_button_checked", 0xe837},
    IconEntry{"radio_button_unchecked", 0xe836},
    IconEntry{"refresh", 0xe5d5},
    IconEntry{"redo", 0xe15a},
    IconEntry{"replay", 0xe042},
    IconEntry{"remove", 0xe15b},
    IconEntry{"save", 0xe161},
    IconEntry{"search", 0xe8b6},
    IconEntry{"settings", 0xe8b8},
    IconEntry{"share", 0xe80d},
    IconEntry{"sort", 0xe164},
    IconEntry{"sort_by_alpha", 0xe053},
    IconEntry{"star", 0xe838},
    IconEntry{"sync", 0xe627},
    IconEntry{"text_fields", 0xe262},
    IconEntry{"tune", 0xe429},
    IconEntry{"unfold_more", 0xe5d7},
    IconEntry{"undo", 0xe166},
    IconEntry{"upload", 0xf09b},
    IconEntry{"upload_file", 0xe9fc},
    IconEntry{"view_carousel", 0xe8eb},
    IconEntry{"visibility", 0xe8f4},
    IconEntry{"visibility_off", 0xe8f5},
    IconEntry{"warning", 0xe002},
    IconEntry{"wifi", 0xe63e},
    // The tools hub and its pages.
    IconEntry{"adb", 0xe60e},
    IconEntry{"ballot", 0xe172},
    IconEntry{"build", 0xe869},
    IconEntry{"cloud_sync", 0xeb5a},
    IconEntry{"construction", 0xea3c},
    IconEntry{"developer_board", 0xe30d},
    IconEntry{"gavel", 0xe90e},
    IconEntry{"keyboard", 0xe312},
    IconEntry{"launch", 0xe895},
    IconEntry{"storage", 0xe1db},
    IconEntry{"style", 0xe41d},
    IconEntry{"view_timeline", 0xeb85},
};

// Every name once: a second entry of a name would never be found.
constexpr bool namesAreUnique() {
    // Compares each pair once, since j starts after i. The quadratic cost is paid by the compiler,
    // as the only call is in the static_assert below.
    for (std::size_t i = 0; i < kIcons.size(); ++i) {
        for (std::size_t j = i + 1; j < kIcons.size(); ++j) {
            if (kIcons[i].name == kIcons[j].name) return false;
        }
    }
    return true;
}
// Only names are compared: two names may share one code point.
static_assert(namesAreUnique(), "an icon name is listed twice");

// Repeats the code of the "image" entry without being tied to it, so a change to one has to be
// made to the other as well.
constexpr char16_t kPlaceholder = 0xe3f4;  // "image"

// The pointer returned refers to the constant table and stays valid for the whole run; null means
// that no entry matched.
const IconEntry* find(QStringView name) {
    // The key only views these bytes, so the array has to stay alive until the loop is done.
    const QByteArray latin = name.toLatin1();
    const std::string_view key(latin.constData(), static_cast<size_t>(latin.size()));
    for (const IconEntry& e : kIcons) {
        // The match is exact and case-sensitive: "add" is found, "Add" is not.
        if (e.name == key) return &e;
    }
    return nullptr;
}

}  // namespace

QString Icons::glyph(const QString& name) const {
    if (const IconEntry* e = find(name)) return QString(QChar(e->code));
    // Nothing remembers the names already reported, so each call with an unknown name logs again.
    qWarning().noquote() << "[APP] unknown icon name:" << name;
    return QString(QChar(kPlaceholder));
}

// Gives the same character as glyph() does for an unknown name, but also for "image". Comparing a
// glyph with it therefore does not prove that a name is unknown.
QString Icons::placeholder() const { return QString(QChar(kPlaceholder)); }

}  // namespace brisel
