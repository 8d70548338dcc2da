#pragma once

#include "helper/service_control.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace brisel::helper {

// The program's command line (arguments after the program name): none runs
// the service, install or uninstall manage it. Returns the exit status;
// failures are printed to err.
int helperMain(const std::vector<std::string>& args, ServiceControl& control,
               const std::function<int()>& runService, std::ostream& err);

}  // namespace brisel::helper
