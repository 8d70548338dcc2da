#pragma once

// The id this device signs in with (device login, e-mail login,
// registration, e-mail binding).
//
// It is an HMAC-SHA256 of the system's machine id under a key of this
// application, so the raw machine id never leaves the device and other
// programs' ids cannot be matched with ours. Where no machine id can be read,
// a random id is made once per installation and kept sealed in the
// preferences (key "device_install_id"); it is never one shared fallback,
// which would sign every such client into the same device account.

#include "app/common/crypto/data_protection.h"
#include "app/prefs/preferences.h"

#include <QString>

namespace brisel {

// Where the machine id is read.
struct DeviceIdSource {
    // The machine id file; its first line is taken, trimmed.
    QString machineIdPath;
    // Read when the first one gives nothing (none when empty).
    QString fallbackMachineIdPath;

    // This machine's: systemd's id, else D-Bus's.
    static DeviceIdSource thisMachine() {
        return {.machineIdPath = QStringLiteral("/etc/machine-id"),
                .fallbackMachineIdPath = QStringLiteral("/var/lib/dbus/machine-id")};
    }
};

// 32 lower-case hex digits. Never fails: when the per-installation id cannot
// be stored, a fresh one serves this run.
QString deviceId(Preferences& preferences, DataProtection& protection, const DeviceIdSource& source);

}  // namespace brisel
