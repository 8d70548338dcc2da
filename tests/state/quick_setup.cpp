// The setup of the cells' Qt Quick tests.

#include "app/enum/enum.h"
#include "app/state/cell.h"
#include "app/state/family.h"
#include "app/state/state_qml.h"
#include "tests/support/quick_test_setup.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>

#include <memory>
#include <string>

// The cells the QML tests bind to, changed from C++ through `driver`.
class Driver : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisel::CellBase* label READ label CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* loading READ loading CONSTANT)

  public:
    brisel::CellBase* label() { return &label_; }
    brisel::FamilyBase* loading() { return &loading_; }

    Q_INVOKABLE void setLabel(const QString& text) { label_.set(text.toStdString()); }
    Q_INVOKABLE void setLoading(const QString& tag, bool busy) {
        loading_.watch(*brisel::enumFromText<brisel::LoadingTag>(tag.toStdString()))->set(busy);
    }
    Q_INVOKABLE int liveLoadingMembers() const { return static_cast<int>(loading_.liveCount()); }

  private:
    brisel::Cell<std::string> label_{"labelProvider", "first"};
    brisel::Family<brisel::LoadingTag, brisel::Cell<bool>> loading_{
        "loadingProvider", [](const QString& name, brisel::LoadingTag) {
            return std::make_unique<brisel::Cell<bool>>(name, false);
        }};
};

namespace {

// The state types registered, and `driver` in every test file's context.
class StateSetup : public brisel::test::QuickTestSetup {
  public:
    StateSetup() { brisel::registerStateQmlTypes(); }
    void qmlEngineAvailable(QQmlEngine& engine) override {
        engine.rootContext()->setContextProperty(QStringLiteral("driver"), &driver_);
    }

  private:
    Driver driver_;
};

BRISEL_QUICK_TEST_SETUP(StateSetup, "state");

}  // namespace

#include "quick_setup.moc"
