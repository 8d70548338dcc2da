#include "runner/module_loader.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string error;
    const auto entry = brisel::runner::loadModule(brisel::runner::executableDirectory() / "data", error);
    if (entry == nullptr) {
        std::fprintf(stderr, "Brisel: %s\n", error.c_str());
        return 1;
    }
    return entry(argc, argv);
}
