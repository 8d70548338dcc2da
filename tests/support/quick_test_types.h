#pragma once

// A Qt Quick test program over the seeded main that needs test types of its
// own names one source (brisel_qml_test's TYPES) defining this function; the
// main calls it once the application object exists, before any QML loads.

namespace brisel::test {

void registerQuickTestTypes();

}  // namespace brisel::test
