/*
 * Walks from a file up to the root directory and fails at the first entry that has another owner
 * than root or the given user, or that others can write to. The path is resolved once, checkOne
 * then judges each level from its lstat data, and the resulting Error passes up unchanged until
 * checkProgramFiles adds its context.
 */
#include "helper/program_files.h"

#include "helper/managed_core.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace brisel::helper {

namespace {

// The mask drops the file type bits: a regular file with st_mode 0100664 gives "0664".
std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

Status checkOne(const std::filesystem::path& path, const struct stat& info, unsigned trustedOwner) {
    if (info.st_uid != 0 && info.st_uid != trustedOwner)
        return Error(path.string() + " belongs to user " + std::to_string(info.st_uid) + ", not to root");
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // The sticky bit counts for directories only, so a folder with mode 01777 passes while a
    // regular file with the same bits is refused.
    const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    if (othersWrite && !sticky)
        return Error(path.string() + " can be written by others (mode " + modeText(info.st_mode) + ")");
    return success();
}

}  // namespace

Status checkOwnerOnlyWritable(const std::filesystem::path& path, unsigned trustedOwner) {
    // The real location: a link is only as safe as what it leads to, and the
    // link itself sits in a folder checked by the caller's other paths.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return Error::fromErrno(errno).context("resolve " + path.string());
    std::filesystem::path current(resolved.get());
    for (;;) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0)
            return Error::fromErrno(errno).context("inspect " + current.string());
        if (Status checked = checkOne(current, info, trustedOwner); !checked) return checked;
        // The root is checked before the loop ends; without this test it would never end, since
        // the parent of "/" is "/" again.
        if (current == current.root_path() || !current.has_relative_path()) break;
        current = current.parent_path();
    }
    return success();
}

Status checkProgramFiles(const std::filesystem::path& executable, unsigned trustedOwner) {
    if (Status own = checkOwnerOnlyWritable(executable, trustedOwner); !own)
        return own.takeError().context("the helper executable is not safe to run as a service");
    const std::filesystem::path core = executable.parent_path() / kCoreFileName;
    struct stat info {};
    // Only ENOENT means there is no core. After any other failure, and for a link that leads
    // nowhere, the full check below runs and reports the error.
    if (::lstat(core.c_str(), &info) != 0 && errno == ENOENT) return success();
    if (Status checked = checkOwnerOnlyWritable(core, trustedOwner); !checked)
        return checked.takeError().context("the core executable is not safe to run from a service");
    return success();
}

}  // namespace brisel::helper
