// The proxies page over the large profile (10,000 proxies in 100 groups, as
// the core reports them) under Xvfb: the first frame of each layout, tab
// switches, a scripted scroll of the list layout, search keystrokes from key
// to new frame, a whole group's delays arriving, and the resident memory the
// groups and the page add. Without a display it runs itself under xvfb-run.
//
//   bench_views_proxies [scroll seconds]

#include "app/store/state_container.h"
#include "app/theme/view_setup.h"
#include "app/views/proxies/proxies_style_model.h"
#include "app/views/proxies/proxies_view_model.h"
#include "bench/views/frame_time.h"
#include "bench/views/view_window.h"
#include "tests/support/seeded_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

namespace {

using brisel::bench::find;
using brisel::bench::spin;
using brisel::bench::untilFrame;

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (!brisel::bench::runOnADisplay(argc, argv)) {
        return 2;
    }
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 4;

    QTemporaryDir seed;
    {
        QFile settings(seed.filePath("settings.json"));
        settings.open(QIODevice::WriteOnly);
        settings.write(R"({"currentProfileId": 1, "proxiesStyleProps": {"type": "tab"}})");
        QFile database(seed.filePath("database.json"));
        database.open(QIODevice::WriteOnly);
        database.write(R"({"profiles": [{"id": 1, "label": "large", "url": "", "autoUpdate": false,
            "autoUpdateDuration": 86400000000, "selectedMap": {}, "unfoldSet": [], "overwriteType": "standard",
            "order": 1}]})");
    }
    brisel::test::SeededHome home(seed.path());
    brisel::StateContainer& container = home.state().container();
    brisel::registerStoreQmlType(&home.store());
    brisel::installViewFonts();
    QQuickStyle::setStyle(QStringLiteral("Material"));

    const double before = residentMb();
    QFile json(QStringLiteral(BRISEL_LARGE_PROFILE_JSON));
    if (!json.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no large profile at %s\n", BRISEL_LARGE_PROFILE_JSON);
        return 2;
    }
    // The profile's groups as the core would list them.
    const brisel::Json config = brisel::Json::parse(json.readAll().toStdString());
    std::map<std::string, std::string> typeOf;
    for (const auto& proxy : config["proxies"])
        typeOf[proxy["name"].get<std::string>()] = proxy["type"].get<std::string>();
    std::vector<brisel::Group> groups;
    for (const auto& item : config["proxy-groups"]) {
        brisel::Json group = brisel::Json::object();
        group["name"] = item["name"];
        group["type"] = item["type"];
        group["all"] = brisel::Json::array();
        for (const auto& member : item.value("proxies", brisel::Json::array())) {
            const std::string name = member.get<std::string>();
            group["all"].push_back(
                {{"name", name}, {"type", typeOf.count(name) ? typeOf[name] : "Selector"}});
        }
        groups.push_back(brisel::Group::fromJson(group));
    }
    std::size_t proxies = 0;
    for (const auto& g : groups) proxies += g.all.size();
    container.transient().groups.set(groups);
    // Every group unfolded, so the list layout holds every card.
    brisel::Profile profile = *container.currentProfile();
    for (const auto& g : groups) profile.unfoldSet.insert(g.name);
    container.profiles().put(profile);
    spin(200);
    const double withGroups = residentMb();

    QQmlEngine engine;
    brisel::prepareViewEngine(engine);
    // The client's engine is warm when the page opens (another page came
    // first): a light page's window warms this one (the style, the fonts,
    // the components shared with every page) and gives the baseline of what
    // the proxies page itself adds.
    double warm = 0;
    {
        const std::unique_ptr<QObject> light =
            brisel::bench::openRoute(engine, QStringLiteral("views/about"));
        auto* lightWindow = qobject_cast<QQuickWindow*>(light.get());
        if (!lightWindow) return 2;
        untilFrame(lightWindow, [] {});
        spin(300);
        warm = residentMb();
    }
    const std::unique_ptr<QObject> object = brisel::bench::openRoute(engine, QStringLiteral("views/proxies"));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) return 2;
    brisel::bench::FrameRecorder first(window);
    const double tabFirst = untilFrame(window, [] {});
    spin(300);
    auto* vm = find<brisel::ProxiesViewModel>(window);
    for (int tries = 0; !vm && tries < 50; ++tries) {
        spin(100);
        vm = find<brisel::ProxiesViewModel>(window);
    }
    if (!vm) {
        std::fprintf(stderr, "no proxies view model\n");
        return 2;
    }
    std::printf("groups %zu, proxies %zu; tab layout first frame %.1f ms (window %.1f ms)\n", groups.size(),
                proxies, tabFirst, first.report().firstFrameMs);

    // Across tabs, one per 50 ms.
    brisel::bench::FrameRecorder tabs(window);
    for (int i = 1; i <= 30; ++i) {
        vm->setCurrentTab(i % vm->groups()->count());
        spin(50);
    }
    const brisel::bench::FrameReport tabsReport = tabs.report();
    std::printf("tabs: %s\n  %s\n", qPrintable(tabsReport.text()), qPrintable(tabsReport.workText()));

    // Search keystrokes, key to frame, typed and cleared five times over:
    // the median and the worst of each key. Of each, the time the query
    // takes to reach the models (the rest is the views' and the frame's).
    // Narrows on every key and never empties: from the UK nodes of every
    // group down to a few of them.
    const QString typed = QStringLiteral("uk 0012");
    const int rounds = 5;
    std::vector<std::vector<double>> keys(typed.size() + 1), models(typed.size() + 1),
        syncs(typed.size() + 1), drawn(typed.size() + 1), polished(typed.size() + 1);
    const auto key = [&](std::size_t at, const QString& text) {
        brisel::bench::FramePhases phases;
        keys[at].push_back(untilFrame(
            window, [&] { vm->setQuery(text); }, 10000, &phases));
        models[at].push_back(phases.act);
        syncs[at].push_back(phases.syncStart);
        polished[at].push_back(phases.polishStart);
        drawn[at].push_back(phases.swap - phases.syncEnd);
        spin(150);
    };
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype n = 1; n <= typed.size(); ++n) key(static_cast<std::size_t>(n - 1), typed.left(n));
        key(static_cast<std::size_t>(typed.size()), {});
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("search keystroke to frame, median/worst of %d (ms):", rounds);
    for (const auto& k : keys) std::printf(" %.1f/%.1f", median(k), worst(k));
    std::printf("; in the models:");
    for (const auto& m : models) std::printf(" %.1f/%.1f", median(m), worst(m));
    std::printf(";\n  the frame began on the UI thread at (median):");
    for (const auto& m : polished) std::printf(" %.1f", median(m));
    std::printf("; its sync began at (median):");
    for (const auto& m : syncs) std::printf(" %.1f", median(m));
    std::printf("; its drawing after the sync (median):");
    for (const auto& m : drawn) std::printf(" %.1f", median(m));
    std::printf("\n");

    // A whole group's delays at once, as a test's batches deliver them.
    brisel::bench::FrameRecorder delays(window);
    const auto& current = vm->groups()->rows()[static_cast<std::size_t>(vm->currentTab())];
    int value = 10;
    for (const auto& member : current.members) {
        container.proxiesAction().setDelay(
            brisel::Delay{member.name, "https://www.gstatic.com/generate_204", value});
        value += 7;
        if (value % 50 == 0) spin(1);
    }
    spin(500);
    const brisel::bench::FrameReport delaysReport = delays.report();
    std::printf("delays of %zu members: %s\n  %s\n", current.members.size(), qPrintable(delaysReport.text()),
                qPrintable(delaysReport.workText()));

    // The list layout.
    const double listFirst = untilFrame(window, [&] {
        brisel::writeProxiesStyleField(container.settings().proxiesStyleSetting, QStringLiteral("type"),
                                       QStringLiteral("list"));
    });
    spin(300);
    std::printf("list layout first frame %.1f ms\n", listFirst);
    auto* list = find<QQuickItem>(window, "proxiesList");
    if (list) {
        brisel::bench::FrameRecorder scroll(window);
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        double direction = 1;
        while (clock.elapsed() < seconds * 1000) {
            const double max = list->property("contentHeight").toDouble() - list->height();
            const qint64 now = clock.elapsed();
            const double y = std::clamp(list->property("contentY").toDouble() + direction * 3 * (now - last),
                                        0.0, std::max(0.0, max));
            last = now;
            if (y >= max || y <= 0) direction = -direction;
            list->setProperty("contentY", y);
            spin(4);
        }
        const brisel::bench::FrameReport scrollReport = scroll.report();
        std::printf("list scroll (3,000 px/s): %s\n  %s\n", qPrintable(scrollReport.text()),
                    qPrintable(scrollReport.workText()));
    }
    const double end = residentMb();
    std::printf(
        "resident: %.1f MB before, %.1f MB with the groups, %.1f MB with a light page's window, %.1f MB with "
        "the proxies page (added %.1f MB since before, %.1f MB by the page)\n",
        before, withGroups, warm, end, end - before, end - warm);
    return 0;
}
