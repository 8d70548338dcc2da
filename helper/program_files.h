#pragma once

// The files a root service runs must be root's alone: a user who could
// replace the helper's executable, the core next to it, or any folder above
// either would run code as root the next time the service starts. `install`
// refuses such a program folder before it changes anything.

#include "helper/error.h"

#include <filesystem>

namespace brisel::helper {

// Checks the file at `path` (followed through links to the file itself) and
// every folder above it up to "/": each must be owned by root (or by
// `trustedOwner`, which tests use; root in a real installation) and writable
// by nobody else: no write bit for the group or others. A folder that others may write to but that has
// the sticky bit (as /tmp) is accepted, since nobody but the owner of an
// entry can then rename or remove it, and the entry below it is checked in
// turn. A missing file fails.
Status checkOwnerOnlyWritable(const std::filesystem::path& path, unsigned trustedOwner = 0);

// The helper's executable, and the core file next to it when there is one:
// each passes checkOwnerOnlyWritable. A missing core is accepted: the folder
// is the owner's alone, so nobody else can put one there.
Status checkProgramFiles(const std::filesystem::path& executable, unsigned trustedOwner = 0);

}  // namespace brisel::helper
