// The setup of the language tests: the language switch, installed before the
// QML tests run and gone after the last one; each engine gets the client's
// import path.

#include "app/common/service_slot.h"
#include "app/l10n/localization.h"
#include "tests/support/quick_test_setup.h"

namespace brisel::test {
namespace {

class L10nSetup : public QuickTestSetup {
  public:
    void qmlEngineAvailable(QQmlEngine& engine) override { prepareViewEngine(engine); }

  private:
    Installed<Localization> localization_;
};

BRISEL_QUICK_TEST_SETUP(L10nSetup, "l10n");

}  // namespace
}  // namespace brisel::test
