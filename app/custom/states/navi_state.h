#pragma once

// The web directory's state: the directory, or the text of a failed load.

#include "app/custom/models/web_navi.h"
#include "app/state/json_variant.h"

#include <QVariant>

#include <string>
#include <variant>

namespace brisel {

struct NaviLoaded {
    WebNaviBean webNavi;
    friend bool operator==(const NaviLoaded&, const NaviLoaded&) = default;
};

struct NaviError {
    std::string message;
    friend bool operator==(const NaviError&, const NaviError&) = default;
};

using NaviState = std::variant<NaviLoaded, NaviError>;

// What views read: {"kind": "loaded", "webNavi", "categories": [{"name",
// "sites"}]} or {"kind": "error", "message"}.
QVariant naviStateVariant(const NaviState& state);

template <>
struct VariantOf<NaviState> {
    static QVariant make(const NaviState& state) { return naviStateVariant(state); }
};

}  // namespace brisel
