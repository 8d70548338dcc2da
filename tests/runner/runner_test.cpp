/*
 * Checks both outcomes of loadModule: a directory without libapp.so gives null and an error naming
 * the full path, the built data directory a non-null result.
 */
#include "runner/module_loader.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

using brisel::runner::loadModule;

TEST(RunnerTest, MissingModuleNamesThePath) {
    std::string error;
    EXPECT_EQ(loadModule("/nonexistent/data", error), nullptr);
    EXPECT_NE(error.find("/nonexistent/data/libapp.so"), std::string::npos) << error;
}

TEST(RunnerTest, BuiltModuleExportsTheEntryFunction) {
    std::string error;
    EXPECT_NE(loadModule(std::filesystem::path(brisel::test::programFile("")) / "data", error), nullptr)
        << error;
}
