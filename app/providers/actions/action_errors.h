#pragma once

// The failure the actions raise for a core that refused a request: its
// text is exactly the core's.

#include <stdexcept>
#include <string>

namespace brisel {

class CoreRefusedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace brisel
