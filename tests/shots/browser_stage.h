#pragma once

// What the in-app browser page needs to be pictured: the web engine set up
// before the application object, a loopback site with the page to show,
// the browser environment in a private folder of this run, and the login
// session pointing at that site. A route's preview asks for it:
//   "site": the path of the site's page to open ("purpose" goes with it);
//   "simulate": "runtimeMissing" or "environmentLost", the failure to show.

#include <QHttpServer>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QQuickWindow;

namespace brisel {
class BrowserEnvironmentService;
class LoginSessionSource;
template <class T>
class Installed;
}  // namespace brisel

namespace brisel::shots {

// Call first in main, before the application object exists: the engine
// shares the window's contexts and, for this test tool only, runs without
// its sandbox and GPU (root in CI, Xvfb's software rendering).
void prepareWebEngine();

class BrowserStage {
  public:
    BrowserStage();
    ~BrowserStage();
    BrowserStage(const BrowserStage&) = delete;
    BrowserStage& operator=(const BrowserStage&) = delete;

    // Whether a route's preview needs the stage.
    static bool wanted(const QVariantMap& preview);
    // The route's properties (the page's address and purpose), and the
    // failure its preview asks for in force.
    QVariantMap enter(const QVariantMap& preview);
    // Ends the simulated failure and forgets the environment it left.
    void leave();

    // Draws frames until the browser page shows its error or has loaded
    // its page and the web view has drawn it (at most 60 s); false with
    // the reason when it did not.
    static bool waitForPage(QQuickWindow* window, QString* why);

  private:
    QHttpServer server_;
    int port_ = 0;
    QTemporaryDir folder_;
    std::unique_ptr<Installed<BrowserEnvironmentService>> environment_;
    std::unique_ptr<Installed<LoginSessionSource>> login_;
};

}  // namespace brisel::shots
