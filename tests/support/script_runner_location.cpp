// Part of every test program: overwrite scripts run in the runner program of
// the build's own program folder (unless the environment already names one).

#include <cstdlib>

namespace {

const bool kScriptRunnerSet = [] {
    ::setenv("BRISEL_SCRIPT_RUNNER", BRISEL_PROGRAM_DIR "/data/BriselScriptRunner", 0);
    return true;
}();

}  // namespace
