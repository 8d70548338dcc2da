/*
 * Measures proxies through a set of replaceable functions, the ports, that read groups and
 * selections, call the core and store delays. One test resolves the proxy finally in use, stores 0
 * for it, asks the core and then stores the answer or -1. A group test runs such tests in batches
 * and raises the sort counter after the last one.
 */
#include "app/views/proxies/delay_tester.h"

#include "app/common/common_print.h"
#include "app/core/core_rpc_records.h"
#include "app/providers/derived_state.h"
#include "app/store/state_container.h"
#include "app/views/proxies/proxies_layout.h"

#include <algorithm>
#include <exception>

namespace brisel {

namespace {

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

}  // namespace

// The functions keep a raw pointer to the container, so it must outlive every copy of the ports.
// Without a given core, the process-wide controller is looked up at each call rather than here.
DelayTesterPorts delayTesterPortsOf(StateContainer& container, CoreController* core) {
    StateContainer* c = &container;
    DelayTesterPorts ports;
    ports.groups = [c] { return c->transient().groups.value(); };
    ports.selections = [c] { return c->proxiesState().selectedMap.value(); };
    ports.realTestUrl = [c](const std::optional<std::string>& given) {
        return realTestUrlOf(given, c->settings().appSetting.value().testUrl);
    };
    ports.getDelay = [core](std::string url, std::string name) -> QCoro::Task<Delay> {
        CoreController& controller = core ? *core : coreController();
        return controller.getDelay(std::move(url), std::move(name));
    };
    ports.setDelay = [c](const Delay& delay) { c->proxiesAction().setDelay(delay); };
    ports.addSortNum = [c] { c->transient().sortNum.add(); };
    ports.log = [](const QString& line, bool warning) {
        commonPrint().log(line, warning ? LogLevel::warning : LogLevel::debug);
    };
    return ports;
}

namespace {

// Parameters are taken by value because the coroutine may outlive its caller's variables.
QCoro::Task<void> testOne(DelayTesterPorts ports, Proxy proxy, std::optional<std::string> testUrl) {
    const SelectedProxyState state =
        computeRealSelectedProxyState(proxy.name, ports.groups(), ports.selections());
    // The URL found along the selections wins; when it is missing or blank, the given one or the
    // application's test URL is used.
    std::string url = state.testUrl ? trimmed(*state.testUrl) : std::string();
    if (url.empty()) url = trimmed(ports.realTestUrl(testUrl));
    const std::string name = state.proxyName;
    if (name.empty()) co_return;
    ports.setDelay(Delay{name, url, 0});
    std::optional<Delay> result;
    try {
        auto asking = ports.getDelay(url, name);
        result = co_await asking;
    } catch (const CoreMethodException& error) {
        if (ports.log) {
            ports.log(QStringLiteral("Delay test failed for %1: %2")
                          .arg(QString::fromStdString(name), QString::fromUtf8(error.what())),
                      !error.isCoreUnavailable());
        }
    } catch (const std::exception& error) {
        if (ports.log) {
            ports.log(QStringLiteral("Delay test failed for %1: %2")
                          .arg(QString::fromStdString(name), QString::fromUtf8(error.what())),
                      true);
        }
    }
    // A caught failure leaves the result empty, so -1 replaces the 0 stored earlier under the same
    // name and URL.
    ports.setDelay(result ? *result : Delay{name, url, -1});
}

}  // namespace

QCoro::Task<void> DelayTester::proxyDelayTest(Proxy proxy, std::optional<std::string> testUrl) {
    return testOne(ports_, std::move(proxy), std::move(testUrl));
}

// With 5 proxies and a batch of 2, the rounds cover indexes 0-1, 2-3 and 4; a round starts once
// the slowest test of the one before is done. An empty list skips the loop but still raises the
// sort counter.
QCoro::Task<void> DelayTester::delayTest(std::vector<Proxy> proxies, std::optional<std::string> testUrl) {
    // The copy lives in the coroutine's frame, so later batches do not depend on the tester still
    // existing.
    const DelayTesterPorts ports = ports_;
    const std::size_t batch = proxies::kDelayBatch;
    for (std::size_t start = 0; start < proxies.size(); start += batch) {
        const std::size_t end = std::min(proxies.size(), start + batch);
        // Tasks start at once: the whole batch is in flight before the first wait.
        std::vector<QCoro::Task<void>> running;
        running.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) {
            running.push_back(testOne(ports, proxies[i], testUrl));
        }
        for (auto& task : running) co_await task;
    }
    ports.addSortNum();
}

}  // namespace brisel
