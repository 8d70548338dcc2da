#include "app/providers/actions/system_exit/process_end.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace brisel {
namespace {

// How long the event loop may take to return before the hard exit.
constexpr std::chrono::seconds kLoopGrace{2};
// How long the teardown after the loop's return may take.
constexpr std::chrono::seconds kTeardownLimit{10};

[[noreturn]] void hardExit(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

void endProcess(int code) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        hardExit(code);
    }
    auto returned = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                     [returned] { returned->store(true); });
    // A plain thread, not a timer: it must fire while the loop is blocked.
    std::thread([returned, code] {
        std::this_thread::sleep_for(kLoopGrace);
        if (returned->load()) {
            std::this_thread::sleep_for(kTeardownLimit);
        }
        hardExit(code);
    }).detach();
    QCoreApplication::exit(code);
}

}  // namespace brisel
