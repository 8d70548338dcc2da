/*
 * Exercises the in-memory state cells of TransientCells, built fresh in each test from a light
 * initial state with version 11. Values go in through the cells' own methods and are read back
 * typed through value(), as the QVariant handed to QML, or through the list models that follow
 * some of the cells. Spies on CellBase::changed count notifications, because a write that leaves a
 * value equal has to stay silent. The clock, the provider fetch and the file saving come in
 * through TransientHooks, handed over at construction.
 */
#include "app/providers/transient_cells.h"

#include "app/common/app_path.h"
#include "app/common/service_slot.h"
#include "tests/common/task_util.h"
#include "tests/support/test_util.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace brisel {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct ManualClock {
    // One hour past the clock's epoch, so the start differs from a default-constructed time point.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1h;
    // The returned function holds a pointer to this object and reads now on each call, so moving
    // now takes effect at once. The object must stay in place for as long as the function is used.
    Loading::Clock clock() {
        return [this] { return now; };
    }
};

// Edits a default-made set in place, so hooks the test does not touch keep their defaults and the
// result can be built inside a constructor call.
TransientHooks hooks(const std::function<void(TransientHooks&)>& edit) {
    TransientHooks made;
    edit(made);
    return made;
}

ExternalProvider provider(std::string name, std::int64_t count = 0) {
    ExternalProvider p;
    p.name = std::move(name);
    p.type = "Proxy";
    p.count = count;
    return p;
}

TEST(TransientCells, StartValues) {
    TransientCells cells(AppState::initial(Brightness::light, 11));
    const QVariantMap zeroTraffic{{"up", 0}, {"down", 0}};
    struct Row {
        // The base pointer lets cells of different value types share one table.
        CellBase* cell;
        const char* name;
        QVariant start;
    };
    // A QVariant holding nullptr reports isNull(), which picks the null branch in the loop below.
    const QVariant null = QVariant::fromValue(nullptr);
    const std::vector<Row> rows = {
        {&cells.init, "initProvider", false},
        {&cells.currentPageLabel, "currentPageLabelProvider", "dashboard"},
        {&cells.packages, "packagesProvider", QVariantList{}},
        {&cells.sortNum, "sortNumProvider", 0},
        {&cells.viewSize, "viewSizeProvider", QVariantMap{{"width", 0.0}, {"height", 0.0}}},
        {&cells.sideWidth, "sideWidthProvider", 0.0},
        {&cells.delayDataSource, "delayDataSourceProvider", QVariantMap{}},
        {&cells.groups, "groupsProvider", QVariantList{}},
        {&cells.checkIpNum, "checkIpNumProvider", 0},
        {&cells.systemBrightness, "systemBrightnessProvider", "light"},
        {&cells.runTime, "runTimeProvider", null},
        {&cells.providers, "providersProvider", QVariantList{}},
        {&cells.localIp, "localIpProvider", null},
        {&cells.requests, "requestsProvider", QVariantList{}},
        {&cells.version, "versionProvider", 11},
        {&cells.logs, "logsProvider", QVariantList{}},
        {&cells.traffics, "trafficsProvider", QVariantList{}},
        {&cells.totalTraffic, "totalTrafficProvider", zeroTraffic},
        {&cells.authorizedTunEnable, "authorizedTunEnableProvider", "none"},
        {&cells.systemUiOverlayStyleState, "systemUiOverlayStyleStateProvider", QVariantMap{}},
        {&cells.coreStatus, "coreStatusProvider", "connecting"},
        {&cells.currentSSID, "currentSSIDProvider", null},
        {&cells.batteryOptimizationDisable, "batteryOptimizationDisableProvider", false},
        {&cells.locationPermissions, "locationPermissionsProvider", "denied"},
        {&cells.viewWidth, "viewWidthProvider", 0.0},
        {&cells.viewMode, "viewModeProvider", "mobile"},
        {&cells.isMobileView, "isMobileViewProvider", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.cell->name(), row.name);
        const QVariant value = row.cell->variant();
        if (row.start.isNull()) {
            EXPECT_TRUE(value.isNull());
        } else {
            // QML compares numbers by value, whatever their C++ type.
            EXPECT_EQ(value.toString(), row.start.toString());
            // A conversion that does not fit gives an empty result on both sides, so for a map or
            // a list these two lines decide, and for a plain value the string above does.
            EXPECT_EQ(value.toMap(), row.start.toMap());
            EXPECT_EQ(value.toList(), row.start.toList());
        }
    }
    EXPECT_EQ(cells.requests.value()->capacity(), 1000u);
    EXPECT_EQ(cells.logs.value()->capacity(), 1000u);
    EXPECT_EQ(cells.traffics.value()->capacity(), 30u);
    // These three hand out one cell per key through watch(), so they have no single cell to put in
    // the table.
    EXPECT_FALSE(cells.loading.watch(LoadingTag::profiles)->value());
    EXPECT_EQ(cells.query.watch(QueryTag::proxies)->value(), "");
    EXPECT_TRUE(cells.item.watch("scripts")->value().is_null());
}

TEST(TransientCells, BuffersDropTheOldestBeyondTheirCapacity) {
    TransientCells cells(AppState::initial(Brightness::light, 11));
    // Attached before the first add, so it follows the row changes of the filling as well as those
    // of the dropping.
    QAbstractItemModelTester logsTester(&cells.logsModel);
    for (int i = 0; i <= 1000; ++i) {
        cells.logs.add(Log::app("line " + std::to_string(i)));
        TrackerInfo request;
        request.id = std::to_string(i);
        cells.requests.add(request);
    }
    // Again one too many: 31 samples for 30 places, so the sample with up = 0 goes and row 0 shows
    // 1.
    for (int i = 0; i <= 30; ++i) {
        cells.traffics.addTraffic(Traffic{.up = i, .down = 0});
    }
    EXPECT_EQ(cells.logs.value()->size(), 1000u);
    EXPECT_EQ((*cells.logs.value())[0].payload, "line 1");
    EXPECT_EQ((*cells.requests.value())[0].id, "1");
    EXPECT_EQ(cells.traffics.value()->size(), 30u);
    EXPECT_EQ(cells.logsModel.rowCount(), 1000);
    EXPECT_EQ(cells.logsModel.get(999, "Payload").toString(), "line 1000");
    EXPECT_EQ(cells.trafficsModel.get(0, "up").toInt(), 1);

    QSignalSpy spy(&cells.traffics, &CellBase::changed);
    // Clearing 30 samples counts as one change, and the emptied buffer keeps its capacity.
    cells.traffics.clear();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(cells.traffics.value()->empty());
    EXPECT_EQ(cells.traffics.value()->capacity(), 30u);
    EXPECT_EQ(cells.trafficsModel.rowCount(), 0);
}

// Member order matters here: the clock comes before the cells whose hook points to it, the flag
// before its spy, and the list before the listener that fills it. Destruction runs the other way
// round.
class LoadingTest : public ::testing::Test {
  protected:
    ManualClock clock;
    TransientCells cells{AppState::initial(Brightness::light, 11), hooks([this](TransientHooks& h) {
                             h.clock = clock.clock();
                             h.loadingMinimum = 100ms;
                         })};
    // Holding the pointer keeps this key's cell alive for the spy and the listener.
    std::shared_ptr<Loading> flag = cells.loading.watch(LoadingTag::profiles);
    QSignalSpy spy{flag.get(), &CellBase::changed};
    std::vector<bool> seen;
    // Records changes only; the value at the time of listening is not reported, so a run from
    // false to true and back gives {true, false}.
    QMetaObject::Connection recording = listen(*flag, flag.get(), [this](bool now) { seen.push_back(now); });
};

TEST_F(LoadingTest, AStopBeforeTheMinimumWaitsForTheRest) {
    flag->start();
    clock.now += 20ms;
    flag->stop();
    EXPECT_TRUE(flag->value());  // 80 ms still to go
    // The manual clock stands still from here on. The flag therefore falls through the event loop,
    // which waitFor has to keep running.
    ASSERT_TRUE(test::waitFor([&] { return !flag->value(); }));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(LoadingTest, AStartDuringTheWaitKeepsTheFlagSet) {
    flag->start();
    clock.now += 20ms;
    flag->stop();
    clock.now += 10ms;
    // Comes 30 ms after the first start, while the earlier stop is still waiting, and has to
    // cancel it. The flag is already set, so no second change is recorded.
    flag->start();
    bool passed = false;
    // Real time, well beyond the 80 ms the cancelled stop had left, so a reset that was still
    // pending would have shown by then.
    QTimer::singleShot(300ms, [&] { passed = true; });
    ASSERT_TRUE(test::waitFor([&] { return passed; }));
    EXPECT_TRUE(flag->value());
    EXPECT_EQ(seen, std::vector<bool>{true});
}

TEST_F(LoadingTest, AStopWithoutStartOrAfterTheMinimumIsImmediate) {
    // set() raises the flag without noting a start time, so the stop has no minimum to wait for.
    flag->set(true);
    flag->stop();  // never started
    EXPECT_FALSE(flag->value());
    flag->start();
    // Exactly the minimum: 100 ms elapsed already counts as long enough, and the stop clears the
    // flag without a wait.
    clock.now += 100ms;
    flag->stop();
    EXPECT_FALSE(flag->value());
    flag->set(true);
    flag->stop();  // measured from the old start
    EXPECT_FALSE(flag->value());
}

TEST(TransientCells, ViewModeFollowsTheWidth) {
    TransientCells cells(AppState::initial(Brightness::light, 11));
    // Both upper bounds are inclusive: 600 is still mobile and 840 still laptop, while 600.5 is
    // compared unrounded and is laptop. NaN fails every comparison and so ends at the last case,
    // desktop.
    const std::vector<std::pair<double, ViewMode>> widths = {
        {600, ViewMode::mobile},  {600.5, ViewMode::laptop},         {840, ViewMode::laptop},
        {841, ViewMode::desktop}, {std::nan(""), ViewMode::desktop}, {0, ViewMode::mobile}};
    for (const auto& [width, mode] : widths) {
        cells.viewSize.set(ViewSize{width, 500});
        EXPECT_EQ(cells.viewMode.value(), mode) << width;
        EXPECT_EQ(cells.isMobileView.value(), mode == ViewMode::mobile) << width;
    }
    // Puts the mode on desktop before the spy exists, so the step to 100 is the one counted
    // change.
    cells.viewSize.set(ViewSize{1000, 200});
    QSignalSpy spy(&cells.viewMode, &CellBase::changed);
    cells.viewSize.set(ViewSize{100, 200});
    cells.viewSize.set(ViewSize{200, 200});  // still mobile
    EXPECT_EQ(spy.count(), 1);
}

TEST(TransientCells, DelaysCountersPageAndProviders) {
    std::vector<ExternalProvider> fromCore = {provider("b", 2)};
    TransientCells cells(
        AppState::initial(Brightness::light, 11), hooks([&](TransientHooks& h) {
            // The body reaches fromCore by reference through the closure, so both the vector and
            // the stored hook must outlive the task.
            h.fetchProviders = [&]() -> QCoro::Task<std::vector<ExternalProvider>> {
                co_return std::vector<ExternalProvider>(fromCore);  // a copy: co_return moves
            };
        }));

    QSignalSpy delaySpy(&cells.delayDataSource, &CellBase::changed);
    // A delay of 0 is a stored result, distinct from having none, and therefore counts as the
    // first change.
    cells.delayDataSource.setDelay(Delay{"node", "https://t.example/", 0});
    ASSERT_NE(cells.delayDataSource.value().find("https://t.example/"), nullptr);
    EXPECT_EQ(*cells.delayDataSource.value().find("https://t.example/")->find("node"), 0);
    cells.delayDataSource.setDelay(Delay{"node", "https://t.example/", 0});
    cells.delayDataSource.setDelay(Delay{"other", "https://t.example/", std::nullopt});  // none equals none
    EXPECT_EQ(delaySpy.count(), 1);
    cells.delayDataSource.setDelay(Delay{"node", "https://t.example/", 120});
    EXPECT_EQ(delaySpy.count(), 2);

    // add() returns the value from before the increase: 0, then 1.
    EXPECT_EQ(cells.checkIpNum.add(), 0);
    EXPECT_EQ(cells.checkIpNum.add(), 1);
    EXPECT_EQ(cells.sortNum.add(), 0);
    // Without an argument this leads from the starting dashboard to profiles, and a repeat stays
    // there.
    cells.currentPageLabel.toPage();
    cells.currentPageLabel.toPage();
    EXPECT_EQ(cells.currentPageLabel.value(), PageLabel::profiles);

    cells.providers.set({provider("a"), provider("b")});
    QSignalSpy providerSpy(&cells.providers, &CellBase::changed);
    // An unknown name is ignored rather than appended, and so is an empty optional; neither sends
    // a signal.
    cells.providers.setProvider(provider("missing", 5));
    cells.providers.setProvider(std::nullopt);
    EXPECT_EQ(providerSpy.count(), 0);
    // Matched by name: the entry at index 1 is replaced in place, and the model's row follows.
    cells.providers.setProvider(provider("b", 7));
    EXPECT_EQ(cells.providers.value()[1].count, 7);
    EXPECT_EQ(cells.providersModel.get(1, "count").toInt(), 7);

    // The fetched list replaces the old one as a whole: "a" disappears, and "b" goes from 7 back
    // to the fetched 2.
    test::runTask(cells.providers.syncProviders());
    EXPECT_EQ(cells.providers.value(), fromCore);
    EXPECT_EQ(cells.providersModel.rowCount(), 1);
}

TEST(TransientCells, SelectionsStartEmptyAgainAfterTheirViewClosed) {
    TransientCells cells(AppState::initial(Brightness::light, 11));
    {
        // This pointer is the only holder of the cell. When the block ends the selection goes with
        // it, and the same key later gives a new, empty one.
        auto selection = cells.items.watch("profiles");
        selection->update([](OrderedSet<Json> set) {
            set.insert(Json(1));
            return set;
        });
        EXPECT_EQ(selection->value().size(), 1u);
        EXPECT_EQ(selection->name(), "itemsProvider(profiles)");
    }
    EXPECT_TRUE(cells.items.watch("profiles")->value().empty());
}

TEST(TransientCells, ExportedLogsAreTheLinesInAPrivateFile) {
    QTemporaryDir home;
    // All four locations lie in the temporary directory, and the layout has to stay installed
    // until both exports are done.
    Installed<AppPath> layout(AppPath::Locations{home.path(), home.path(), home.path(), home.path()});
    QString offered;
    QByteArray content;
    bool choose = true;
    TransientCells cells(
        AppState::initial(Brightness::light, 11), hooks([&](TransientHooks& h) {
            // Plays the save dialog: it gets a suggested name and the path of a file already
            // written, and has to read it before removing it.
            h.saveFile = [&](QString fileName, QString path) -> QCoro::Task<std::optional<QString>> {
                offered = fileName;
                QFile file(path);
                EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                // Fails if either bit is set, so neither the group nor others may read the
                // exported lines.
                EXPECT_FALSE(file.permissions().testAnyFlags(QFile::ReadGroup | QFile::ReadOther));
                content = file.readAll();
                file.remove();
                co_return choose ? std::optional<QString>(home.path() + "/saved.log") : std::nullopt;
            };
        }));
    cells.logs.add(Log::app("first"));
    cells.logs.add(Log::app("second"));

    EXPECT_TRUE(test::runTask(cells.logs.exportLogs()));
    EXPECT_TRUE(offered.startsWith("BriselVPN_")) << offered.toStdString();
    // The line break stands between the two entries and not after the last one.
    EXPECT_EQ(content.count('\n'), 1);
    EXPECT_TRUE(content.contains("first"));
    EXPECT_TRUE(content.contains("second"));

    choose = false;
    // An empty answer from the hook means nothing was saved, and the export reports false.
    EXPECT_FALSE(test::runTask(cells.logs.exportLogs()));
}

}  // namespace
}  // namespace brisel
