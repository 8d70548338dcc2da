// Renders every catalogued route (or those matching --routes) in each
// language at each width, writes <out>/<route>/<lang>-<width>.png and an
// index.html contact sheet, and checks each render: no QML warning or error
// while it loads and draws, not blank, no missing glyph. With --check the
// exit status says whether every render passed.
//
// Each route is shown over a seeded global state: the seed folder
// <seeds>/<route with "/" as "_"> when it exists, else <seeds>/default
// (tests/fixtures/ui/README.md). Routes of another seed than the first run
// in a process of their own, since a process starts one global state.
//
//   brisel_shots --out DIR [--routes GLOB] [--languages en,ja,ru,zh_CN]
//                [--widths 360,720,1280] [--height 800] [--seeds DIR] [--check]
//                [--rotate]
//
// --rotate renders each route once, in one language at one width, turning
// through every pair along the catalogue so that each language and width
// still meets pages of every kind: the quick check of the test suite. The
// whole matrix is scripts/shots.

#include "app/common/service_slot.h"
#include "app/custom/pages/account_page_preview.h"
#include "app/custom/pages/web_navi_models.h"
#include "app/l10n/localization.h"
#include "app/theme/view_lifecycle.h"
#include "app/theme/view_setup.h"
#include "app/widgets/navigator.h"
#include "tests/shots/browser_stage.h"
#include "tests/shots/shot_checks.h"
#include "tests/support/build_paths.h"
#include "tests/support/log_capture.h"
#include "tests/support/route_window_qml.h"
#include "tests/support/seeded_home.h"

#include <QCommandLineParser>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// What Qt 6.4's web engine module says of its own value types when the
// in-app browser first imports it: nothing of ours, and said in the
// shipped client too.
bool engineRegistrationNotice(const QString& message) {
    static const QRegularExpression notice(
        QStringLiteral("^QWebEngine[A-Za-z]+ is neither a QObject, nor default- and copy-constructible\\. "
                       "You should not use it "
                       "as a QML type\\.$"));
    return notice.match(message).hasMatch();
}

// Spins the event loop until `frames` frames were drawn (at most 10 s).
void waitForFrames(QQuickWindow* window, int frames) {
    int swapped = 0;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++swapped; });
    QElapsedTimer timer;
    timer.start();
    while (swapped < frames && timer.elapsed() < 10000) {
        window->update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QObject::disconnect(connection);
}

// Draws frames until every shown popup and page has finished its
// transition (at most 5 s), so a dialog or a pushed page is captured as it
// stays rather than half faded or slid in. A page may start its transition
// a few frames after it was made (a row that opens its page once laid out),
// so the view must stand still over several frames in a row.
void waitForTransitions(QQuickWindow* window) {
    QElapsedTimer timer;
    timer.start();
    int still = 0;
    while (still < 3 && timer.elapsed() < 5000) {
        still = brisel::shots::moving(window).isEmpty() ? still + 1 : 0;
        waitForFrames(window, 1);
    }
    waitForFrames(window, 2);
}

QString fileName(const QString& route) { return QString(route).replace(QLatin1Char('/'), QLatin1Char('_')); }

// The seed folder of a route.
QString seedOf(const QString& seeds, const QString& route) {
    const QString own = QDir(seeds).filePath(fileName(route));
    return QFileInfo(own).isDir() ? own : QDir(seeds).filePath(QStringLiteral("default"));
}

}  // namespace

int main(int argc, char** argv) {
    brisel::shots::prepareWebEngine();
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("Output folder."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("routes"), QStringLiteral("Route glob."), QStringLiteral("glob"), "*"});
    parser.addOption({QStringLiteral("languages"), QStringLiteral("Languages."), QStringLiteral("list"),
                      QStringLiteral("en,ja,ru,zh_CN")});
    parser.addOption({QStringLiteral("widths"), QStringLiteral("Widths."), QStringLiteral("list"),
                      QStringLiteral("360,720,1280")});
    parser.addOption({QStringLiteral("height"), QStringLiteral("Height."), QStringLiteral("px"), "800"});
    parser.addOption({QStringLiteral("seeds"), QStringLiteral("Seed folders."), QStringLiteral("dir"),
                      brisel::test::sourcePath("/tests/fixtures/ui")});
    parser.addOption({QStringLiteral("check"), QStringLiteral("Fail when a render fails a check.")});
    parser.addOption({QStringLiteral("assets"),
                      QStringLiteral("The account pages' asset folder (\"none\": their drawn stand-ins)."),
                      QStringLiteral("dir"), brisel::test::programPath("/assets")});
    parser.addOption({QStringLiteral("no-index"), QStringLiteral("Write no contact sheet.")});
    parser.addOption(
        {QStringLiteral("only"), QStringLiteral("One route, by its exact name."), QStringLiteral("route")});
    parser.addOption({QStringLiteral("rotate"),
                      QStringLiteral("Each route in one language at one width, turning through the pairs.")});
    parser.addOption(
        {QStringLiteral("shard"),
         QStringLiteral("Only every n-th catalogued route from the i-th on (0-based), as \"i/n\"."),
         QStringLiteral("i/n"), QStringLiteral("0/1")});
    parser.process(app);
    const QString out = parser.value(QStringLiteral("out"));
    if (out.isEmpty()) {
        std::fprintf(stderr, "brisel_shots: --out is required\n");
        return 2;
    }
    const QStringList shard = parser.value(QStringLiteral("shard")).split(QLatin1Char('/'));
    const int shardIndex = shard.size() == 2 ? shard[0].toInt() : -1;
    const int shardCount = shard.size() == 2 ? shard[1].toInt() : 0;
    if (shardCount < 1 || shardIndex < 0 || shardIndex >= shardCount) {
        std::fprintf(stderr, "brisel_shots: --shard wants i/n with 0 <= i < n\n");
        return 2;
    }
    const QRegularExpression routes(QRegularExpression::wildcardToRegularExpression(
        parser.value(QStringLiteral("routes")), QRegularExpression::UnanchoredWildcardConversion));

    // The routes by seed, in catalogue order; this process renders the
    // first seed's, each other seed's run in a process of their own.
    const QString seeds = parser.value(QStringLiteral("seeds"));
    QStringList ownRoutes;
    QMap<QString, QStringList> otherRoutes;
    QString ownSeed;
    const QStringList allLanguages = parser.value(QStringLiteral("languages")).split(QLatin1Char(','));
    const QStringList allWidths = parser.value(QStringLiteral("widths")).split(QLatin1Char(','));
    const bool rotate = parser.isSet(QStringLiteral("rotate"));
    // The languages and widths each route is drawn in, by route.
    QHash<QString, std::pair<QStringList, QStringList>> matrix;
    int position = -1;
    for (const brisel::RouteEntry& route : brisel::routeTable()) {
        const QString name = QString::fromLatin1(route.name);
        ++position;
        if (parser.isSet(QStringLiteral("only"))
                ? name != parser.value(QStringLiteral("only"))
                : !routes.match(name).hasMatch() || position % shardCount != shardIndex) {
            continue;
        }
        if (rotate) {
            // By catalogue position, so a shard or a route glob keeps each
            // route's pair.
            const qsizetype pair = position % (allLanguages.size() * allWidths.size());
            matrix.insert(
                name, {{allLanguages[pair % allLanguages.size()]}, {allWidths[pair / allLanguages.size()]}});
        } else {
            matrix.insert(name, {allLanguages, allWidths});
        }
        const QString seed = seedOf(seeds, name);
        if (ownSeed.isEmpty()) ownSeed = seed;
        if (seed == ownSeed) {
            ownRoutes.append(name);
        } else {
            otherRoutes[seed].append(name);
        }
    }
    if (ownSeed.isEmpty()) ownSeed = QDir(seeds).filePath(QStringLiteral("default"));
    int childFailures = 0;
    for (auto it = otherRoutes.cbegin(); it != otherRoutes.cend(); ++it) {
        QStringList arguments = QCoreApplication::arguments().mid(1);
        const int at = arguments.indexOf(QStringLiteral("--routes"));
        if (at >= 0) arguments.remove(at, 2);
        const int shardAt = arguments.indexOf(QStringLiteral("--shard"));
        if (shardAt >= 0) arguments.remove(shardAt, 2);
        arguments.removeAll(QStringLiteral("--rotate"));
        for (const QString& option : {QStringLiteral("--languages"), QStringLiteral("--widths")}) {
            const int optionAt = arguments.indexOf(option);
            if (optionAt >= 0) arguments.remove(optionAt, 2);
        }
        for (const QString& name : it.value()) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        arguments + QStringList{QStringLiteral("--only"), name, QStringLiteral("--no-index"),
                                                QStringLiteral("--languages"), matrix[name].first.join(','),
                                                QStringLiteral("--widths"), matrix[name].second.join(',')});
            if (!child.waitForFinished(-1) || child.exitCode() != 0) ++childFailures;
        }
    }

    // The program folder the pages read, their pictures under assets/ and
    // the browser plugin under data/qml/: the build's, or, for other
    // pictures or none, one of this run's own with the build's data/.
    const QString assets = parser.value(QStringLiteral("assets"));
    QString program = brisel::test::programPath("");
    QTemporaryDir ownProgram;
    if (QFileInfo(assets) != QFileInfo(program + QStringLiteral("/assets"))) {
        program = ownProgram.path();
        const bool linked =
            QFile::link(brisel::test::programPath("/data"), program + QStringLiteral("/data")) &&
            (assets == QLatin1String("none") || QFile::link(assets, program + QStringLiteral("/assets")));
        if (!ownProgram.isValid() || !linked) {
            std::fprintf(stderr, "brisel_shots: no program folder for the assets %s\n", qPrintable(assets));
            return 2;
        }
    }
    std::unique_ptr<brisel::test::SeededHome> home;
    try {
        home = std::make_unique<brisel::test::SeededHome>(ownSeed, nullptr, program);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brisel_shots: the seed %s: %s\n", qPrintable(ownSeed), e.what());
        return 2;
    }
    brisel::registerStoreQmlType(&home->store());
    // What each account page shows without the run's account flows
    // (<seed>/account_pages.json, by route).
    // The web directory is data, not a picture: read from the program's own
    // assets even when the pictures are left out.
    brisel::WebNaviPageBase::setDocument([] {
        QFile file(brisel::test::programPath("/assets/data/web_navi.json"));
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the web directory");
        return file.readAll();
    });
    QVariantMap accountPreviews;
    if (QFile previews(QDir(ownSeed).filePath(QStringLiteral("account_pages.json")));
        previews.open(QIODevice::ReadOnly)) {
        accountPreviews = QJsonDocument::fromJson(previews.readAll()).toVariant().toMap();
    }
    brisel::Localization& localization = brisel::Localization::instance();
    brisel::installViewFonts(localization.localeName());
    QObject::connect(&localization, &brisel::Localization::changed, &localization,
                     [&localization] { brisel::useViewFontsOf(localization.localeName()); });
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The pointer rests in the screen's far corner, outside every window
    // (at most 1280 x 800 at the top left of the 1600 x 1000 screen), so no
    // row is drawn in its hover colour.
    QCursor::setPos(QPoint(1590, 990));
    QQmlEngine engine;
    brisel::prepareViewEngine(engine);
    QQmlComponent rootComponent(&engine);
    rootComponent.setData(brisel::test::kRouteWindowQml, QUrl(QStringLiteral("qrc:/shots/Root.qml")));
    if (rootComponent.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(rootComponent.errorString()));
        return 2;
    }
    // A bare X server has no window manager to give the window the focus, so
    // the application would never become active and nothing that runs only
    // while it is in use (the polled lists and figures) would be drawn. (The
    // environment exists once the root's imports are loaded.)
    if (auto* environment = brisel::ViewEnvironment::of(&engine)) {
        environment->setApplicationActiveOverride(true);
    }

    // Made for the first route that shows the in-app browser.
    std::unique_ptr<brisel::shots::BrowserStage> browserStage;
    // What the account pages show of the route drawn now.
    brisel::Installed<brisel::AccountPagePreview> pagePreview;

    // The process's warnings and errors while a route is shown.
    std::optional<brisel::test::LogCapture> messages(std::in_place,
                                                     brisel::test::LogCapture::Source::process);

    int failures = 0;
    int renders = 0;
    QString index = QStringLiteral(
        "<!doctype html><meta charset=utf-8><title>Shots</title>"
        "<style>img{max-width:320px;border:1px solid #ccc;margin:4px}</style>");
    for (const QString& routeName : ownRoutes) {
        const struct { QString name; } entry{routeName};
        index += QStringLiteral("<h2>%1</h2>").arg(entry.name.toHtmlEscaped());
        const QString dir = out + QLatin1Char('/') + fileName(entry.name);
        QDir().mkpath(dir);
        const QVariantMap preview = accountPreviews.value(entry.name).toMap();
        pagePreview->values = preview;
        const bool browsing = brisel::shots::BrowserStage::wanted(preview);
        if (browsing && !browserStage) browserStage = std::make_unique<brisel::shots::BrowserStage>();
        for (const QString& lang : matrix[entry.name].first) {
            brisel::Localization::instance().setLanguage(lang);
            for (const QString& w : matrix[entry.name].second) {
                const int width = w.toInt();
                const int height = parser.value(QStringLiteral("height")).toInt();
                messages->clear();
                std::unique_ptr<QObject> object(rootComponent.createWithInitialProperties(
                    {{QStringLiteral("route"), entry.name},
                     {QStringLiteral("routeProperties"),
                      browsing ? browserStage->enter(preview) : QVariantMap()},
                     {QStringLiteral("width"), width},
                     {QStringLiteral("height"), height}}));
                auto* window = qobject_cast<QQuickWindow*>(object.get());
                if (!window) {
                    std::fprintf(stderr, "%s: no window: %s\n", qPrintable(entry.name),
                                 qPrintable(rootComponent.errorString()));
                    ++failures;
                    continue;
                }
                waitForFrames(window, 4);
                waitForTransitions(window);
                QStringList problems;
                for (const QString& m : brisel::shots::moving(window)) {
                    problems.append(QStringLiteral("captured during a transition: ") + m);
                }
                if (QString why; browsing && !brisel::shots::BrowserStage::waitForPage(window, &why)) {
                    problems.append(why);
                }
                const QImage image = window->grabWindow();
                const QString file = QStringLiteral("%1/%2-%3.png").arg(dir, lang, w);
                image.save(file);
                ++renders;
                for (const auto& [level, m] : messages->lines()) {
                    if (level != brisel::LogLevel::debug && level != brisel::LogLevel::info &&
                        !engineRegistrationNotice(m)) {
                        problems.append(QStringLiteral("message: ") + m);
                    }
                }
                // A state that shows only a spinner or one line (its fixture
                // says "sparse") is nearly one colour on a wide window.
                const bool sparse =
                    accountPreviews.value(entry.name).toMap().value(QStringLiteral("sparse")).toBool();
                if (!sparse && brisel::shots::isBlank(image))
                    problems.append(QStringLiteral("blank picture"));
                for (const QString& h : brisel::shots::hovered(window)) {
                    problems.append(QStringLiteral("drawn under the pointer: ") + h);
                }
                for (const QString& t : brisel::shots::missingGlyphs(window->contentItem())) {
                    problems.append(QStringLiteral("missing glyph: ") + t);
                }
                index += QStringLiteral(
                             "<figure style=display:inline-block><img src='%1/%2-%3.png'><figcaption>%2 "
                             "%3%4</figcaption></figure>")
                             .arg(fileName(entry.name), lang, w,
                                  problems.isEmpty() ? QString() : QStringLiteral(" ✗"));
                if (!problems.isEmpty()) {
                    ++failures;
                    std::fprintf(stderr, "FAIL %s %s %s\n", qPrintable(entry.name), qPrintable(lang),
                                 qPrintable(w));
                    for (const QString& p : problems) std::fprintf(stderr, "  %s\n", qPrintable(p));
                }
                window->close();
                object.reset();
                QCoreApplication::processEvents();
            }
        }
        if (browsing) browserStage->leave();
    }
    messages.reset();
    // The routes rendered by the other processes.
    for (auto it = otherRoutes.cbegin(); it != otherRoutes.cend(); ++it) {
        for (const QString& name : it.value()) {
            index += QStringLiteral("<h2>%1</h2>").arg(name.toHtmlEscaped());
            for (const QString& lang : matrix[name].first) {
                for (const QString& w : matrix[name].second) {
                    index += QStringLiteral(
                                 "<figure style=display:inline-block><img src='%1/%2-%3.png'><figcaption>%2 "
                                 "%3</figcaption></figure>")
                                 .arg(fileName(name), lang, w);
                }
            }
        }
    }
    QFile html(out + QStringLiteral("/index.html"));
    if (!parser.isSet(QStringLiteral("no-index")) && html.open(QIODevice::WriteOnly))
        html.write(index.toUtf8());
    std::printf("%d renders, %d failed; contact sheet: %s/index.html\n", renders, failures, qPrintable(out));
    const bool failed = failures > 0 || childFailures > 0;
    return parser.isSet(QStringLiteral("check")) && failed ? 1 : 0;
}
