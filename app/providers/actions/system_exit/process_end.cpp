#include "app/providers/actions/system_exit/process_end.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace brisel {
namespace {

[[noreturn]] void hardExit(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

void endProcess(int code, ProcessEndOptions options) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        hardExit(code);
    }
    auto returned = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                     [returned] { returned->store(true); });
    // A plain thread, not a timer: it must fire while the loop is blocked.
    std::thread([returned, code, options] {
        std::this_thread::sleep_for(options.loopGrace);
        if (returned->load()) {
            std::this_thread::sleep_for(options.teardownLimit);
        }
        hardExit(code);
    }).detach();
    QCoreApplication::exit(code);
}

}  // namespace brisel
