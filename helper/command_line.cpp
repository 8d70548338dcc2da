/*
 * Runs the service when there are no arguments, otherwise carries out one install or uninstall and
 * turns its Status into an exit code.
 */
#include "helper/command_line.h"

#include "helper/text.h"

namespace brisel::helper {

int helperMain(const std::vector<std::string>& args, ServiceControl& control,
               const std::function<int()>& runService, std::ostream& err) {
    if (args.empty()) return runService();
    Status result = success();
    const std::string& command = args.front();
    // The name is tested before the count, so an unknown command with extra arguments is reported
    // as unknown.
    if (command != "install" && command != "uninstall")
        result = Error("unknown helper command: " + decodeUtf8Lossy(command));
    else if (args.size() > 1)
        result = Error("helper accepts at most one command");
    else if (command == "install")
        result = installService(control);
    else
        result = uninstallCommand(control);
    if (result) return 0;
    err << result.error().report() << '\n';
    err.flush();
    return 1;
}

}  // namespace brisel::helper
