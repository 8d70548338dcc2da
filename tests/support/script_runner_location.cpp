// Part of every test program: overwrite scripts run in the runner program of
// the build's own program folder (unless the environment already names one).

#include "tests/support/build_paths.h"

#include <cstdlib>

namespace {

const bool kScriptRunnerSet = [] {
    ::setenv("BRISEL_SCRIPT_RUNNER", brisel::test::programFile("/data/BriselScriptRunner").c_str(), 0);
    return true;
}();

}  // namespace
