// The main of the Qt Quick test programs: the shared tools and the language
// switch, the views' fonts, the Material style and the compiled-in QML
// modules, then every tst_*.qml of -input.

#include "app/common/common_services.h"
#include "app/common/service_slot.h"
#include "app/l10n/localization.h"
#include "app/theme/view_setup.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest>

#include <memory>

class Setup : public QObject {
    Q_OBJECT

  public slots:
    void applicationAvailable() {
        services_ = std::make_unique<brisel::CommonServices>();
        localization_ = std::make_unique<brisel::Installed<brisel::Localization>>();
        brisel::installViewFonts();
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }
    void qmlEngineAvailable(QQmlEngine* engine) { brisel::prepareViewEngine(*engine); }
    // After the last test, before the application object goes.
    void cleanupTestCase() {
        localization_.reset();
        services_.reset();
    }

  private:
    std::unique_ptr<brisel::CommonServices> services_;
    std::unique_ptr<brisel::Installed<brisel::Localization>> localization_;
};

QUICK_TEST_MAIN_WITH_SETUP(brisel, Setup)

#include "quick_test_main.moc"
