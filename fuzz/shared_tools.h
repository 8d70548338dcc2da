#pragma once

// The shared tools (ids, order keys, the YAML writer, ...) that the readers
// reach through their accessors, installed once for the whole run: libFuzzer
// calls LLVMFuzzerInitialize before the first input. Include it from the
// target's one source file.

#include "app/common/common_services.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    static const brisel::CommonServices services;
    return 0;
}
