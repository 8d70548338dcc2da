#pragma once

// The views over a global state seeded from tests/fixtures/ui/<seed> in a
// fresh home (tests/support/seeded_home.h), its Store registered as the
// views' `Store`.

#include "app/store/store.h"
#include "tests/support/build_paths.h"
#include "tests/support/quick_test_setup.h"
#include "tests/support/seeded_home.h"

#include <string>

namespace brisel::test {

class SeededViewSetup : public ViewSetup {
  public:
    explicit SeededViewSetup(const std::string& seed)
        : home_(QString::fromStdString(sourceFile("/tests/fixtures/ui/") + seed)) {
        registerStoreQmlType(&home_.store());
    }
    SeededHome& home() { return home_; }

  private:
    SeededHome home_;
};

}  // namespace brisel::test
