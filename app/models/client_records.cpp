/*
 * Reads a file's size and modification time, and writes two small records as text in which a
 * callback shows only as given or null.
 */
#include "app/models/client_records.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <system_error>

namespace brisel {

// A missing file gives none, while an existing one may still come back without a modification
// time.
std::optional<FileInfo> FileInfo::getFileInfo(const std::filesystem::path& file) {
    if (!std::filesystem::exists(file)) {
        return std::nullopt;
    }
    FileInfo info;
    info.size = static_cast<std::int64_t>(std::filesystem::file_size(file));
    info.lastModified = getValidLastModified(file);
    return info;
}

std::optional<DateTime> FileInfo::getValidLastModified(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return std::nullopt;
    }
    // The year in local time, as the time is shown.
    std::tm local{};
    const std::time_t seconds = st.st_mtim.tv_sec;
    // Times up to the end of local 1970 count as unknown: a timestamp of 0 falls in 1970, or in
    // 1969 west of Greenwich, and gives none.
    if (::localtime_r(&seconds, &local) == nullptr || local.tm_year + 1900 <= 1970) {
        return std::nullopt;
    }
    // Nanoseconds are cut, not rounded: 5 s and 1999 ns give 5000001.
    const std::int64_t micros =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000 + st.st_mtim.tv_nsec / 1000;
    return DateTime::fromMicrosecondsSinceEpoch(micros, false);
}

std::string Field::toString() const {
    return TextForm("Field")
        .field("label", label)
        .field("value", value)
        .field("validator", validator ? std::string("given") : std::string("null"))
        .str();
}

std::string IconButtonData::toString() const {
    return TextForm("IconButtonData")
        .field("icon", icon)
        .field("onPressed", onPressed ? std::string("given") : std::string("null"))
        .str();
}

}  // namespace brisel
