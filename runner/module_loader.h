#pragma once

#include <filesystem>
#include <string>

namespace brisel::runner {

using EntryFunction = int (*)(int, char**);

// The folder that holds the running executable.
std::filesystem::path executableDirectory();

// Loads the application module from `dataDirectory` and returns its entry
// function, or nullptr with `error` filled in.
EntryFunction loadModule(const std::filesystem::path& dataDirectory, std::string& error);

}  // namespace brisel::runner
