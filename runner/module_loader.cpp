/*
 * Finds the folder of the running program and takes the entry function out of the application
 * module there. A failure to load comes back as a null function with a message, not as an
 * exception.
 */
#include "runner/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>

namespace brisel::runner {

std::filesystem::path executableDirectory() {
    std::array<char, 4096> buffer{};
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // Without a readable link the working folder is used instead.
    if (length <= 0) {
        return std::filesystem::current_path();
    }
    // readlink adds no terminating zero, so the length it returns sets the end of the path.
    return std::filesystem::path(std::string(buffer.data(), static_cast<size_t>(length))).parent_path();
}

EntryFunction loadModule(const std::filesystem::path& dataDirectory, std::string& error) {
    const auto modulePath = dataDirectory / "libapp.so";
    // The module stays loaded for the life of the process.
    void* handle = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        error = "cannot load " + modulePath.string() + ": " + (reason ? reason : "unknown error");
        return nullptr;
    }
    auto* entry = reinterpret_cast<EntryFunction>(::dlsym(handle, "brisel_app_main"));
    if (entry == nullptr) {
        error = "the module " + modulePath.string() + " has no entry function";
        return nullptr;
    }
    return entry;
}

}  // namespace brisel::runner
