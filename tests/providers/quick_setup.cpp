// The setup of the settings and transient cells' Qt Quick tests.

#include "app/providers/settings_cells.h"
#include "app/providers/transient_cells.h"
#include "app/state/state_qml.h"
#include "tests/support/quick_test_setup.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>

// Settings and transient cells for the QML tests, changed from C++ through
// `driver`.
class Driver : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisel::SettingsCells* settings READ settings CONSTANT)
    Q_PROPERTY(brisel::TransientCells* transient READ transient CONSTANT)

  public:
    brisel::SettingsCells* settings() { return &settings_; }
    brisel::TransientCells* transient() { return &transient_; }

    Q_INVOKABLE void setLocale(const QString& locale) {
        settings_.appSetting.update([&](const brisel::AppSettingProps& props) {
            return props.copyWith({.locale = locale.toStdString()});
        });
    }
    Q_INVOKABLE void addLog(const QString& line) {
        transient_.logs.add(brisel::Log::app(line.toStdString()));
    }

  private:
    brisel::SettingsCells settings_{brisel::Config{}};
    brisel::TransientCells transient_{brisel::AppState::initial(brisel::Brightness::light, 11)};
};

namespace {

// The state types registered, and `driver` in every test file's context.
class ProvidersSetup : public brisel::test::QuickTestSetup {
  public:
    ProvidersSetup() { brisel::registerStateQmlTypes(); }
    void qmlEngineAvailable(QQmlEngine& engine) override {
        engine.rootContext()->setContextProperty(QStringLiteral("driver"), &driver_);
    }

  private:
    Driver driver_;
};

BRISEL_QUICK_TEST_SETUP(ProvidersSetup, "providers");

}  // namespace

#include "quick_setup.moc"
