#pragma once

// Brightness of the system's theme, as the views and the colour schemes take it.

#include "app/enum/enum_support.h"

#include <array>
#include <string_view>

namespace brisel {

enum class Brightness { light, dark };
template <>
struct EnumTraits<Brightness> {
    static constexpr std::string_view typeName = "Brightness";
    static constexpr std::array<std::string_view, 2> names{"light", "dark"};
};

}  // namespace brisel
