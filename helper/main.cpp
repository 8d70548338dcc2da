/*
 * Passes the arguments after the program name to helperMain, with the systemd control and a
 * callback that runs the service in the foreground on settings from the environment.
 */
#include "helper/command_line.h"
#include "helper/service_control_systemd.h"
#include "helper/service_main.h"

#include <iostream>

int main(int argc, char** argv) {
    using namespace brisel::helper;
    // argc may be 0; skipping a name would then run past the end.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    SystemdServiceControl control;
    return helperMain(
        args, control,
        [] {
            Result<ServiceSettings> settings = settingsFromEnvironment(kExpectedCoreDigest);
            if (!settings) {
                std::cerr << settings.error().report() << '\n';
                return 1;
            }
            return runServiceForeground(*settings);
        },
        std::cerr);
}
