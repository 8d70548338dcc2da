#pragma once

#include "app/enum/enum_support.h"

#include <array>
#include <string_view>

namespace brisel {

// Whether the helper service can start the core: it answers its ping with the
// expected core digest (ready), it does not (notReady), or the program's core
// manifest is missing or unreadable, so no ping can be made.
enum class HelperServiceReadiness { ready, notReady, manifestMissing };
template <>
struct EnumTraits<HelperServiceReadiness> {
    static constexpr std::string_view typeName = "HelperServiceReadiness";
    static constexpr std::array<std::string_view, 3> names{"ready", "notReady", "manifestMissing"};
};

}  // namespace brisel
