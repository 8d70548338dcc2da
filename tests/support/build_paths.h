// Where a test finds the tree's fixtures and the build's program folder.
//
// The folders are read at run time from one generated source
// (build_paths.cpp.in), not compiled into every test as macros: a second
// clone of the tree then compiles byte-identical test sources, and the
// compiler cache shared between clones (scripts/ccache-env) serves them.

#pragma once

#include <QString>

#include <string>

namespace brisel::test {

// The tree's root and the build's program folder, without a trailing slash.
const char* sourceDir();
const char* programDir();
// BriselNetStandin, the stand-in outside world, in the build folder.
const char* netStandinProgram();

// The folder followed by `tail` ("/tests/fixtures/...", or "" for the folder).
inline std::string sourceFile(const char* tail) { return std::string(sourceDir()) + tail; }
inline std::string programFile(const char* tail) { return std::string(programDir()) + tail; }
inline QString sourcePath(const char* tail) { return QString::fromStdString(sourceFile(tail)); }
inline QString programPath(const char* tail) { return QString::fromStdString(programFile(tail)); }

}  // namespace brisel::test
