#include "runner/arguments.h"
#include "runner/module_loader.h"

#include <cstdio>
#include <string>
#include <vector>

// The program the user starts: finds data/ beside itself, loads the
// application module from it and hands it the arguments after the program
// name as UTF-8. The module makes the window (hidden until its start-up shows
// it) and runs the event loop; its result is the exit status: 0 after a
// normal close, 1 when the module or its window cannot be made.
int main(int argc, char** argv) {
    std::vector<std::string> arguments = brisel::runner::collectArguments(argc, argv);
    if (!arguments.empty() && arguments.front() == "--version") {
        std::fputs(brisel::runner::versionText().c_str(), stdout);
        return 0;
    }
    std::string error;
    const auto entry = brisel::runner::loadModule(brisel::runner::executableDirectory() / "data", error);
    if (entry == nullptr) {
        std::fprintf(stderr, "Brisel: %s\n", error.c_str());
        return 1;
    }
    // The module sees the program's name first, as any Qt program expects.
    std::vector<char*> entryArguments;
    entryArguments.push_back(argc > 0 ? argv[0] : const_cast<char*>("Brisel"));
    for (auto& argument : arguments) {
        entryArguments.push_back(argument.data());
    }
    entryArguments.push_back(nullptr);
    return entry(static_cast<int>(entryArguments.size() - 1), entryArguments.data());
}
