/*
 * Checks how a cell filled by a coroutine load moves between loading, data and error, with the
 * test deciding when each load ends. ScriptedLoads hands the cell a loader and keeps one completer
 * per started load. A test completes or fails these in the order it wants, then lets posted events
 * run before looking at the cell. Other cases pass a null loader and feed the cell by hand, or
 * destroy it while a load is pending.
 */
#include "app/state/async_cell.h"

#include "app/common/async/future.h"
#include "tests/support/test_util.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisel {
namespace {

// A loader whose loads complete when the test says so.
struct ScriptedLoads {
    // Completers stay in start order, so pending[0] belongs to the first load. Appending to a
    // deque leaves references to earlier elements valid.
    std::deque<Completer<std::vector<int>>> pending;
    int started = 0;

    // The loader captures this, so the ScriptedLoads object must outlive the cell; each test
    // declares it first.
    AsyncCell<std::vector<int>>::Loader loader() {
        return [this]() -> QCoro::Task<std::vector<int>> {
            ++started;
            pending.emplace_back();
            auto future = pending.back().future();
            co_return co_await future;
        };
    }
};

TEST(AsyncCell, LoadsThenHoldsDataOrError) {
    ScriptedLoads loads;
    AsyncCell<std::vector<int>> cell("scriptsProvider", loads.loader());
    QSignalSpy spy(&cell, &CellBase::changed);
    EXPECT_TRUE(cell.value().isLoading());
    EXPECT_TRUE(cell.loading());
    EXPECT_TRUE(cell.variant().isNull());
    ASSERT_EQ(loads.started, 1);

    loads.pending.front().complete({1, 2});
    ASSERT_TRUE(test::waitFor([&] { return cell.value().hasData(); }));
    EXPECT_EQ(cell.dataOr({}), (std::vector<int>{1, 2}));
    EXPECT_EQ(cell.variant().toList().size(), 2);
    EXPECT_EQ(spy.count(), 1);

    // A reload keeps the data while it runs; its failure keeps it too.
    cell.invalidate();
    EXPECT_TRUE(cell.loading());
    EXPECT_EQ(cell.dataOr({}), (std::vector<int>{1, 2}));
    loads.pending.back().fail(std::make_exception_ptr(std::runtime_error("database is locked")));
    ASSERT_TRUE(test::waitFor([&] { return cell.value().hasError(); }));
    EXPECT_EQ(cell.error(), "database is locked");
    EXPECT_EQ(cell.dataOr({}), (std::vector<int>{1, 2}));
}

TEST(AsyncCell, NewerLoadOrOptimisticValueWinsOverAnOlderLoad) {
    ScriptedLoads loads;
    AsyncCell<std::vector<int>> cell("rules", loads.loader());
    cell.invalidate();
    ASSERT_EQ(loads.started, 2);
    loads.pending[1].complete({2});
    ASSERT_TRUE(test::waitFor([&] { return cell.value().hasData(); }));
    loads.pending[0].complete({1});  // the older load ends last
    // Draining gives the late result its chance to arrive; without it the check would pass before
    // anything could overwrite {2}.
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_EQ(cell.dataOr({}), std::vector<int>{2});

    cell.invalidate();
    cell.setData({3});  // an optimistic change before the load ends
    loads.pending[2].complete({2});
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_EQ(cell.dataOr({}), std::vector<int>{3});
}

TEST(AsyncCell, FedFromOutsideAndNotifyingOnDataChangesOnly) {
    AsyncCell<std::vector<int>> cell("profilesStream", nullptr, AsyncNotify::onDataChange);
    QSignalSpy spy(&cell, &CellBase::changed);
    EXPECT_TRUE(cell.loading());
    cell.setData({1});
    cell.setData({1});
    // Under onDataChange the first setData signals, the equal second one does not, and the error
    // leaves {1} in place: one signal in total.
    cell.setError("gone");  // the data carried stays the same
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(cell.value().hasError());
}

TEST(AsyncCell, DestroyedWhileLoadingIgnoresTheResult) {
    ScriptedLoads loads;
    { AsyncCell<std::vector<int>> cell("script", loads.loader()); }
    loads.pending.front().complete({1});
    EXPECT_TRUE(test::drainPostedEvents());
}

}  // namespace
}  // namespace brisel
