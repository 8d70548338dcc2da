/*
 * Pins the exact text an Error renders: report() puts the newest context after "Error: " and the
 * older messages below "Caused by:", while message() gives a bare text.
 */
#include "helper/error.h"

#include <gtest/gtest.h>

namespace brisel::helper {
namespace {

TEST(HelperError, PrintsTheChainOfMessages) {
    EXPECT_EQ(Error("helper accepts at most one command").report(),
              "Error: helper accepts at most one command");
    EXPECT_EQ(Error("Permission denied (os error 13)").context("open Windows service manager").report(),
              "Error: open Windows service manager\n\nCaused by:\n    Permission denied (os error 13)");
    // Each context() wraps what came before, so the last call becomes the headline. Two causes are
    // numbered, where the single cause above is not.
    EXPECT_EQ(Error("Access is denied. (os error 5)")
                  .context("IO error in winapi call")
                  .context("open Windows service manager")
                  .report(),
              "Error: open Windows service manager\n\nCaused by:\n"
              "    0: IO error in winapi call\n"
              "    1: Access is denied. (os error 5)");
    // Further lines of a cause line up with its text.
    EXPECT_EQ(Error("two\nlines").context("outer").report(),
              "Error: outer\n\nCaused by:\n    two\n    lines");
    // The second line is indented by seven spaces: four for the list and three for the width of
    // "1: ".
    EXPECT_EQ(Error("two\nlines").context("middle").context("outer").report(),
              "Error: outer\n\nCaused by:\n    0: middle\n    1: two\n       lines");
}

TEST(HelperError, NamesOperatingSystemFailures) {
    EXPECT_EQ(Error::fromErrno(2).message(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace brisel::helper
