#pragma once

// The invitation page's state: the invitation data, or the text of a failed
// load.

#include "app/custom/models/invite_info.h"
#include "app/state/json_variant.h"

#include <QVariant>

#include <string>
#include <variant>

namespace brisel {

struct ShareLoaded {
    InviteInfo inviteInfo;
    friend bool operator==(const ShareLoaded&, const ShareLoaded&) = default;
};

struct ShareError {
    std::string message;
    friend bool operator==(const ShareError&, const ShareError&) = default;
};

using ShareState = std::variant<ShareLoaded, ShareError>;

// What views read: {"kind": "loaded", "inviteInfo", "inviteNum",
// "inviteMoneyInt"} or {"kind": "error", "message"}.
QVariant shareStateVariant(const ShareState& state);

template <>
struct VariantOf<ShareState> {
    static QVariant make(const ShareState& state) { return shareStateVariant(state); }
};

}  // namespace brisel
