// The setup of the Brisel.Widgets Qt Quick tests (and of the settings and
// configuration pages' tests, which share it): a global state seeded from
// tests/fixtures/ui/default in a fresh home (with the shared tools and the
// language switch) and its Store, a data protection key of the run's own,
// the views' set-up, and the test types of "Brisel.Test".

#include "app/common/crypto/data_protection.h"
#include "app/common/service_slot.h"
#include "app/store/store.h"
#include "tests/support/build_paths.h"
#include "tests/support/quick_test_setup.h"
#include "tests/support/seeded_home.h"
#include "tests/widgets/support/broker_probe.h"
#include "tests/widgets/support/state_probe.h"

#include <QTemporaryDir>
#include <QtQml>

namespace brisel::test {
namespace {

class WidgetsViewSetup : public ViewSetup {
  public:
    WidgetsViewSetup() {
        registerStoreQmlType(&home_.store());
        qmlRegisterType<BrokerProbe>("Brisel.Test", 1, 0, "BrokerProbe");
        qmlRegisterType<StateProbe>("Brisel.Test", 1, 0, "StateProbe");
    }

  private:
    QTemporaryDir keys_;
    // The settings' secrets (and a backup's) are sealed under a key of the
    // run's own.
    Installed<DataProtection> protection_{keys_.filePath(QStringLiteral("user.key")).toStdString()};
    SeededHome home_{sourcePath("/tests/fixtures/ui/default")};
};

BRISEL_QUICK_TEST_SETUP(WidgetsViewSetup, "brisel");

}  // namespace
}  // namespace brisel::test
