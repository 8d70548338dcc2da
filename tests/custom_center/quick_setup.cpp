// The setup of the account centre's Qt Quick tests: the account flows over
// the stand-in backend and the stand-in core as the C++ suites make them
// (tests/custom_flows/flows_harness.h), the device's guest signed in by the
// start-up, the flows installed for the pages, build 100 (the stand-in
// publishes release 120), and the views' set-up. "Brisel.Test"
// CenterProbe switches the stand-in's faults, counts the forms it received
// and records what would go to the system browser.

#include "app/common/common_services.h"
#include "app/custom/center/center_support.h"
#include "app/custom/center/home_extras_model.h"
#include "app/custom/pages/account_pages.h"
#include "tests/custom_flows/flows_harness.h"
#include "tests/support/quick_test_setup.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QUrl>

#include <memory>

namespace brisel::test {

// The C++ suites' harness outside GoogleTest's runner: set up once for the
// whole run.
class CenterHarness : public FlowsSuite {
  public:
    bool start() {
        SetUpTestSuite();
        SetUp();
        if (!services) return false;
        // The backend offers a release newer than this build.
        faults({{"releaseVersion", center::buildNumberOf(center::buildNumber()) + 1}});
        flows = makeAccountFlows([] { return QStringLiteral("standin-device-0001"); });
        return startUp(*flows);
    }
    void stop() {
        flows.reset();
        TearDown();
        TearDownTestSuite();
    }
    void TestBody() override {}

    using FlowsSuite::faults;
    // The base address of the stand-in's outside web.
    static QString outside() { return QString::fromStdString(standin().announce.value("outside", "")); }
    std::unique_ptr<AccountFlows> flows;
};

class CenterProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList opened READ opened NOTIFY openedChanged)
    // The stand-in's outside web, where its configuration puts the help site.
    Q_PROPERTY(QString outside READ outside CONSTANT)
  public:
    CenterProbe() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~CenterProbe() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QStringList opened() const { return opened_; }
    QString outside() const { return CenterHarness::outside(); }

    // A control request to the stand-in (its README); true when accepted.
    Q_INVOKABLE bool faults(const QVariantMap& request) {
        const Json answer =
            CenterHarness::faults(Json::parse(QJsonDocument(QJsonObject::fromVariantMap(request))
                                                  .toJson(QJsonDocument::Compact)
                                                  .toStdString()));
        return answer.is_object();
    }
    // The daily notice not yet shown today.
    Q_INVOKABLE void forgetNotice() { Preferences::instance().remove(HomeExtrasModel::kNoticeTimeKey); }
    // The forms the backend received on `route` (of its last 64).
    Q_INVOKABLE int formsTo(const QString& route) {
        int count = 0;
        const Json state = CenterHarness::faults(Json::object());
        for (const Json& form : state.at("receivedForms")) {
            if (form.at("route") == route.toStdString()) ++count;
        }
        return count;
    }

  signals:
    void openedChanged();

  public slots:
    void open(const QUrl& url) {
        opened_.append(url.toString());
        emit openedChanged();
    }

  private:
    QStringList opened_;
};

namespace {

class CenterSetup : public ViewSetup {
  public:
    CenterSetup() {
        if (!harness_.start()) qFatal("the stand-in backend or the start-up failed");
        AccountPages::install(harness_.flows.get());
        probe_ = std::make_unique<CenterProbe>();
        qmlRegisterSingletonInstance("Brisel.Test", 1, 0, "CenterProbe", probe_.get());
    }
    ~CenterSetup() override {
        probe_.reset();
        AccountPages::install(nullptr);
        harness_.stop();
    }

  private:
    CommonServices common_;
    CenterHarness harness_;
    std::unique_ptr<CenterProbe> probe_;
};

BRISEL_QUICK_TEST_SETUP(CenterSetup, "brisel");

}  // namespace
}  // namespace brisel::test

#include "quick_setup.moc"
