// The setup of the proxies page's Qt Quick tests: the global state seeded
// from the program's seed, the views' set-up, and "Brisel.Test" ProxiesProbe.

#include "tests/support/seeded_view_setup.h"
#include "tests/views_proxies/support/proxies_probe.h"

#include <QtQml>

namespace brisel::test {
namespace {

class ProxiesViewSetup : public SeededViewSetup {
  public:
    ProxiesViewSetup() : SeededViewSetup(BRISEL_QML_TEST_SEED) {
        qmlRegisterType<ProxiesProbe>("Brisel.Test", 1, 0, "ProxiesProbe");
    }
};

BRISEL_QUICK_TEST_SETUP(ProxiesViewSetup, "brisel");

}  // namespace
}  // namespace brisel::test
