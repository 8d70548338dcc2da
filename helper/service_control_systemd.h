#pragma once

#include "helper/service_control.h"

#include <filesystem>
#include <string>

namespace brisel::helper {

// The service as a systemd unit, BriselHelperService.service in
// /etc/systemd/system: runs this executable as root, starts at boot, and
// accepts only stop (SIGTERM). Needs a running systemd; without one, opening
// the manager fails with a clear cause.
class SystemdServiceControl final : public ServiceControl {
  public:
    SystemdServiceControl();
    // For tests: another unit folder and systemd marker, and the one user
    // who may own the program's files (root in a real installation).
    SystemdServiceControl(std::filesystem::path unitDir, std::filesystem::path systemdMarker,
                          unsigned programOwner = 0);

    ScmResult<std::unique_ptr<ServiceManager>> openManager(unsigned rights) override;
    Result<std::filesystem::path> executablePath() override;
    // Writes a fresh installation secret for the installing user (see
    // installingUser) into the secret file.
    Status prepareInstallation() override;
    // Removes that secret file (removeInstallationSecret).
    Status removeInstallation() override;
    // The executable, the core beside it and every folder above them are
    // the program owner's alone (checkProgramFiles).
    Status checkProgramFiles(const std::filesystem::path& executable) override;
    std::chrono::steady_clock::time_point now() override;
    void sleep(std::chrono::milliseconds duration) override;

  private:
    std::filesystem::path unitDir_;
    std::filesystem::path systemdMarker_;
    unsigned programOwner_ = 0;
};

// The unit file's text for the executable.
std::string systemdUnitText(const std::filesystem::path& executable);
// The executable path as one word of a unit's command line: unchanged when
// it needs no quoting, else in double quotes with escapes.
std::string systemdQuotedPath(const std::string& path);

}  // namespace brisel::helper
