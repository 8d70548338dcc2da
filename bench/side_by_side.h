#pragma once

// Ours beside its floor in one process: the two are timed in turns, round
// after round (ours first in even rounds, the floor first in odd ones), and
// each round gives the ratio of the two. Load on the machine weighs on both
// runs of a round alike, so the ratio stays readable on a busy machine where
// the times alone do not.

#include "bench/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace brisel::bench {

// What a program with side-by-side figures runs: "--side_by_side=only"
// leaves out its other benchmarks, "--side_by_side=no" the side-by-side
// figures (for a profile of the others alone). The flag is taken out of argv.
enum class SideBySideMode { both, only, no };

inline SideBySideMode takeSideBySideMode(int& argc, char** argv) {
    SideBySideMode mode = SideBySideMode::both;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--side_by_side=only") {
            mode = SideBySideMode::only;
        } else if (arg == "--side_by_side=no") {
            mode = SideBySideMode::no;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return mode;
}

// Lowest, middle and highest of a set of figures.
struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

inline Spread spreadOf(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

// One side: `prepare` runs untimed before each timed `run`, `finish` untimed
// after it (dropping what the run made, say, so its release is not timed).
struct Side {
    std::string label;
    std::function<void()> run;
    std::function<void()> prepare = [] {};
    std::function<void()> finish = [] {};
};

// The milliseconds of each round of both sides, and their ratios.
struct SideBySide {
    std::vector<double> oursMs;
    std::vector<double> floorMs;

    std::vector<double> ratios() const {
        std::vector<double> out;
        for (std::size_t i = 0; i < oursMs.size(); ++i) {
            out.push_back(oursMs[i] / floorMs[i]);
        }
        return out;
    }
    Spread ours() const { return spreadOf(oursMs); }
    Spread floor() const { return spreadOf(floorMs); }
    Spread ratio() const { return spreadOf(ratios()); }
};

inline double timedMs(const Side& side) {
    side.prepare();
    const auto start = std::chrono::steady_clock::now();
    side.run();
    const auto end = std::chrono::steady_clock::now();
    side.finish();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

inline void printSpread(const char* label, Spread spread, const char* unit) {
    std::printf("  %-40s min %9.2f%s  median %9.2f%s  max %9.2f%s\n", label, spread.min, unit, spread.median,
                unit, spread.max, unit);
}

// The milliseconds of `rounds` timed runs of one side.
inline std::vector<double> timeRounds(const Side& side, int rounds) {
    std::vector<double> out;
    for (int i = 0; i < rounds; ++i) {
        out.push_back(timedMs(side));
    }
    return out;
}

// Runs `warmUp` untimed rounds and then `rounds` timed ones, and prints the
// two sides' times and the ratio ours / floor.
inline SideBySide runSideBySide(const std::string& title, int rounds, const Side& ours, const Side& floor,
                                int warmUp = 1) {
    for (int i = 0; i < warmUp; ++i) {
        timedMs(ours);
        timedMs(floor);
    }
    SideBySide out;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            out.oursMs.push_back(timedMs(ours));
            out.floorMs.push_back(timedMs(floor));
        } else {
            out.floorMs.push_back(timedMs(floor));
            out.oursMs.push_back(timedMs(ours));
        }
    }
    std::printf("%s: %d rounds, %s\n", title.c_str(), rounds, machineLoad().c_str());
    printSpread(("ours: " + ours.label).c_str(), out.ours(), " ms");
    printSpread(("floor: " + floor.label).c_str(), out.floor(), " ms");
    printSpread("ours / floor, per round", out.ratio(), "x  ");
    std::fflush(stdout);
    return out;
}

// Prints how a larger case's times compare with a smaller one's of the same
// process (medians and minimums), with the ratio of their sizes.
inline void printGrowth(const char* what, const SideBySide& small, const SideBySide& large,
                        double sizeRatio) {
    std::printf("  %s: ours %.1fx (median), %.1fx (min); floor %.1fx (median), %.1fx (min); size %.0fx\n",
                what, large.ours().median / small.ours().median, large.ours().min / small.ours().min,
                large.floor().median / small.floor().median, large.floor().min / small.floor().min,
                sizeRatio);
    std::fflush(stdout);
}

}  // namespace brisel::bench
