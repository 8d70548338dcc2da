#pragma once

// What every benchmark prints beside its figures: the machine's load (the
// figures of a busy machine read differently) and the process's peak
// resident memory, which can be restarted so one phase is measured alone;
// and the data that several benchmarks share.

#include "app/models/rule.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace brisel::bench {

// "load average 1.20 0.95 0.80 on 8 processors" (1, 5 and 15 minutes).
inline std::string machineLoad() {
    std::ifstream file("/proc/loadavg");
    std::string one;
    std::string five;
    std::string fifteen;
    file >> one >> five >> fifteen;
    return "load average " + one + " " + five + " " + fifteen + " on " +
           std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " processors";
}

// Prints the load now; `when` says which moment ("before", "after").
inline void printMachineLoad(const char* when) {
    std::printf("machine %s: %s\n", when, machineLoad().c_str());
    std::fflush(stdout);
}

// Puts the load into the benchmark context (printed in the header) and
// prints it once more when the process ends.
inline void reportMachineLoad() {
    benchmark::AddCustomContext("machine load before", machineLoad());
    static const struct AtEnd {
        ~AtEnd() { printMachineLoad("load after"); }
    } atEnd;
}

// The peak resident memory since the process started or since the last
// restartPeakResident(), in MiB.
inline double peakResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// Starts the peak over at the present resident size; false when the system
// does not allow it (the peak then still counts from the start).
inline bool restartPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// `count` custom rules with ids from 1,000,000: odd ones DOMAIN-SUFFIX
// host<i>.example.com, even ones IP-CIDR 10.<i % 250>.0.0/16 with
// no-resolve, all to "Proxy".
inline std::vector<Rule> makeRules(int count = 100'000) {
    std::vector<Rule> rules;
    rules.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Rule rule;
        rule.id = 1'000'000 + i;
        rule.ruleAction = i % 2 ? RuleAction::DOMAIN_SUFFIX : RuleAction::IP_CIDR;
        rule.content =
            i % 2 ? "host" + std::to_string(i) + ".example.com" : "10." + std::to_string(i % 250) + ".0.0/16";
        rule.ruleTarget = "Proxy";
        rule.noResolve = i % 2 == 0;
        rules.push_back(std::move(rule));
    }
    return rules;
}

}  // namespace brisel::bench
