/*
 * Checks that list models turn each new list into small row signals instead of a reset, so views
 * can keep their state. A cell holds the list, the model follows it, and ModelSignals counts what
 * the model emits while QAbstractItemModelTester checks that the signals and rows agree.
 * RecordListModel matches rows by a key function and is also driven directly through apply.
 * BufferModel follows a BoundedBuffer, whose immutable versions are tested separately for content,
 * copying and branching. Counts are relative to the last clear, so tests clear them before the
 * change they measure.
 */
#include "app/state/list_model.h"

#include "app/state/async_cell.h"
#include "app/state/bounded_buffer.h"
#include "app/state/cell.h"
#include "tests/state/test_records.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace brisel {
namespace {

using test::Item;
using test::item;
using Items = std::vector<Item>;

// Every structural signal of a model, counted.
struct ModelSignals {
    // Counting starts at construction. Tests that build this after follow leave the initial fill
    // out of their numbers.
    explicit ModelSignals(QAbstractItemModel* model)
        : inserted(model, &QAbstractItemModel::rowsInserted),
          removed(model, &QAbstractItemModel::rowsRemoved),
          moved(model, &QAbstractItemModel::rowsMoved),
          changed(model, &QAbstractItemModel::dataChanged),
          reset(model, &QAbstractItemModel::modelReset),
          layout(model, &QAbstractItemModel::layoutChanged) {}
    void clear() {
        for (QSignalSpy* spy : {&inserted, &removed, &moved, &changed, &reset, &layout}) {
            spy->clear();
        }
    }
    // The order matches Step::counts. Resets and layout changes are left out and checked
    // separately, as no expected list of counts would show them.
    std::vector<int> counts() const {
        return {static_cast<int>(inserted.count()), static_cast<int>(removed.count()),
                static_cast<int>(moved.count()), static_cast<int>(changed.count())};
    }
    // Members are initialised in this order, which the constructor's initialiser list repeats.
    QSignalSpy inserted, removed, moved, changed, reset, layout;
};

// Reads through get and the role name rather than the stored records, so it also covers the path
// from row and role to value.
std::vector<std::int64_t> idsOf(const RecordListModel<Item, std::int64_t>& model) {
    std::vector<std::int64_t> ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids.push_back(model.get(row, "id").toLongLong());
    }
    return ids;
}

// Records made from the same id are equal, so lists built here differ just by which ids they hold
// and where, and cause no data changes.
Items itemsOf(std::initializer_list<std::int64_t> ids) {
    Items out;
    for (auto id : ids) {
        out.push_back(item(id));
    }
    return out;
}

struct Step {
    const char* what;
    Items next;
    // Counts are signals, not rows: filling five rows at once is one insert.
    std::vector<int> counts;  // inserts, removes, moves, data changes
};

TEST(RecordListModel, EachSingleChangeIsOneStepNeverAReset) {
    Cell<Items> cell("profilesProvider", {});
    RecordListModel<Item, std::int64_t> model([](const Item& i) { return i.id; });
    // Attached before follow so that the first rows are checked too. In Fatal mode a broken model
    // contract aborts the run at the signal that caused it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelSignals sig(&model);
    model.follow(cell);

    // Each step starts from the list the step before left, so reordering or removing one changes
    // the counts of the next. "Delete a run" goes from 9,1,7,3,4,5,6 to 9,1,5,6; the three lost
    // rows are adjacent, hence one remove. "Reverse" goes from 1,9,5,6 to 6,5,9,1, where no two
    // rows keep their relative order, so one can stay and three must move.
    const std::vector<Step> steps = {
        {"first fill", itemsOf({1, 2, 3, 4, 5}), {1, 0, 0, 0}},
        {"put at the front", itemsOf({9, 1, 2, 3, 4, 5}), {1, 0, 0, 0}},
        {"append", itemsOf({9, 1, 2, 3, 4, 5, 6}), {1, 0, 0, 0}},
        {"insert in the middle", itemsOf({9, 1, 2, 7, 3, 4, 5, 6}), {1, 0, 0, 0}},
        {"delete", itemsOf({9, 1, 7, 3, 4, 5, 6}), {0, 1, 0, 0}},
        {"delete a run", itemsOf({9, 1, 5, 6}), {0, 1, 0, 0}},
        {"move first to last", itemsOf({1, 5, 6, 9}), {0, 0, 1, 0}},
        {"move last to first", itemsOf({9, 1, 5, 6}), {0, 0, 1, 0}},
        {"move to the middle", itemsOf({1, 5, 9, 6}), {0, 0, 1, 0}},
        {"swap neighbours", itemsOf({1, 9, 5, 6}), {0, 0, 1, 0}},
        {"reverse", itemsOf({6, 5, 9, 1}), {0, 0, 3, 0}},
        {"empty", {}, {0, 1, 0, 0}},
        {"refill", itemsOf({3, 2, 1}), {1, 0, 0, 0}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        sig.clear();
        cell.set(step.next);
        EXPECT_EQ(sig.counts(), step.counts);
        EXPECT_EQ(sig.reset.count(), 0);
        EXPECT_EQ(sig.layout.count(), 0);
        // The right number of signals could still leave rows in the wrong order, so the resulting
        // ids are compared as well.
        std::vector<std::int64_t> want;
        for (const auto& i : step.next) {
            want.push_back(i.id);
        }
        EXPECT_EQ(idsOf(model), want);
    }
}

TEST(RecordListModel, RandomEditsReachEveryTargetList) {
    RecordListModel<Item, std::int64_t> model([](const Item& i) { return i.id; });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelSignals sig(&model);
    // A fixed seed makes the sequence the same on each run, so a failing round number can be
    // reproduced.
    std::mt19937 random(15);
    Items list;
    std::int64_t nextId = 1;
    for (int round = 0; round < 300; ++round) {
        Items next = list;
        // One to four edits are merged into a single apply, so inserts, removals, moves and
        // changes can overlap in one diff.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const auto size = next.size();
            switch (random() % 4) {
                case 0:
                    // With size + 1 choices the new item can also land at the end.
                    next.insert(
                        next.begin() + static_cast<std::ptrdiff_t>(size == 0 ? 0 : random() % (size + 1)),
                        item(nextId++));
                    break;
                case 1:
                    if (size > 0) {
                        next.erase(next.begin() + static_cast<std::ptrdiff_t>(random() % size));
                    }
                    break;
                case 2:
                    if (size > 1) {
                        auto from = next.begin() + static_cast<std::ptrdiff_t>(random() % size);
                        // The record is copied out first because erase invalidates the iterator.
                        Item moved = *from;
                        next.erase(from);
                        // size still holds the length before the erase, so the index runs from 0
                        // to the new length, and its top value inserts at the end.
                        next.insert(next.begin() + static_cast<std::ptrdiff_t>(random() % size), moved);
                    }
                    break;
                default:
                    if (size > 0) {
                        auto& changed = next[random() % size];
                        changed = changed.copyWith({.rank = changed.rank + 1});
                    }
            }
        }
        model.apply(next);
        // Compares whole records, so a missed rank change fails here even when the ids line up.
        ASSERT_EQ(model.rows(), next) << "round " << round;
        list = next;
    }
    EXPECT_EQ(sig.reset.count(), 0);
    EXPECT_EQ(sig.layout.count(), 0);
}

TEST(RecordListModel, ChangedRecordIsOneDataChangeNamingItsRoles) {
    Cell<Items> cell("profilesProvider", itemsOf({1, 2, 3}));
    RecordListModel<Item, std::int64_t> model([](const Item& i) { return i.id; });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.follow(cell);
    ModelSignals sig(&model);

    Items next = cell.value();
    next[1] = next[1].copyWith({.label = "renamed"});
    cell.set(next);
    ASSERT_EQ(sig.counts(), (std::vector<int>{0, 0, 0, 1}));
    // The arguments of dataChanged are the first index, the last index and the list of roles.
    const auto args = sig.changed.front();
    EXPECT_EQ(args.at(0).value<QModelIndex>().row(), 1);
    const auto roles = args.at(2).value<QList<int>>();
    ASSERT_EQ(roles.size(), 1);
    EXPECT_EQ(model.roleNames().value(roles.front()), "label");
    EXPECT_EQ(model.get(1, "label").toString(), "renamed");

    // A move together with a change: one move, one change.
    sig.clear();
    // From 1,2,3 to 3,1,2: moving 3 to the front is the one move, and the new rank on 2, now at
    // row 2, is the one data change.
    cell.set(Items{next[2], next[0], next[1].copyWith({.rank = 5})});
    EXPECT_EQ(sig.counts(), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(model.get(2, "rank").toInt(), 5);
}

TEST(RecordListModel, FollowsTheDataOfAnAsynchronousList) {
    AsyncCell<Items> cell("scriptsProvider", nullptr);
    RecordListModel<Item, std::int64_t> model([](const Item& i) { return i.id; });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.follow(cell);
    EXPECT_EQ(model.rowCount(), 0);  // loading
    ModelSignals sig(&model);
    cell.setData(itemsOf({1, 2}));
    cell.setError("locked");  // the data stays shown
    cell.setData(itemsOf({1, 2, 3}));
    // The two inserts are the fill with 1,2 and the append of 3. Had the error emptied the model,
    // there would be a remove and a refill.
    EXPECT_EQ(sig.counts(), (std::vector<int>{2, 0, 0, 0}));
    EXPECT_EQ(idsOf(model), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(RecordListModel, RolesAreTheJsonKeys) {
    RecordListModel<Item, std::int64_t> model([](const Item& i) { return i.id; });
    const auto roles = model.roleNames();
    EXPECT_EQ(roles.size(), 3);
    EXPECT_TRUE(roles.values().contains("id"));
    EXPECT_TRUE(roles.values().contains("label"));
    EXPECT_TRUE(roles.values().contains("rank"));
}

// Keys are meant to identify rows, yet a repeated one must not lose a row. The steps go into a
// duplicate (1,1,2) and out again (2,1); just the resulting ids are checked, not the signals used.
TEST(RecordListModel, RepeatedKeysAreShownWhole) {
    RecordListModel<Item, std::int64_t> model([](const Item& i) { return i.id; });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.apply(itemsOf({1, 2}));
    model.apply(itemsOf({1, 1, 2}));
    EXPECT_EQ(idsOf(model), (std::vector<std::int64_t>{1, 1, 2}));
    model.apply(itemsOf({2, 1}));
    EXPECT_EQ(idsOf(model), (std::vector<std::int64_t>{2, 1}));
}

// An item that counts its copies.
struct Counted {
    // Shared by all instances, so copies made inside the buffer are counted too.
    static inline int copies = 0;
    int n = 0;
    explicit Counted(int value) : n(value) {}
    Counted(const Counted& other) : n(other.n) { ++copies; }
    // Declaring the copy constructor suppresses the implicit move, so moves are defaulted
    // explicitly; otherwise they would fall back to copies and inflate the count. Being noexcept
    // lets a growing std::vector move its elements.
    Counted(Counted&&) noexcept = default;
    Counted& operator=(const Counted& other) {
        n = other.n;
        ++copies;
        return *this;
    }
    Counted& operator=(Counted&&) noexcept = default;
};

TEST(BoundedBuffer, AppendsShareStorageAndKeepTheNewest) {
    auto buffer = BoundedBuffer<Counted>::make(1000);
    // The values 0 to 4999 pass through a window of 1000, leaving 4000 to 4999. Copying the whole
    // window on each append would cost millions of copies, against the limit of 5000 checked
    // below.
    for (int i = 0; i < 5000; ++i) {
        buffer = buffer->added(Counted(i));
    }
    EXPECT_EQ(buffer->size(), 1000u);
    EXPECT_EQ((*buffer)[0].n, 4000);
    EXPECT_EQ((*buffer)[999].n, 4999);
    // Compaction copies at most the live window, once per 1000 appends.
    EXPECT_LE(Counted::copies, 5 * 1000);

    auto older = buffer;
    auto newer = buffer->added(Counted(5000));
    EXPECT_EQ((*older)[999].n, 4999);  // older versions are unchanged
    EXPECT_EQ(older->size(), 1000u);
    EXPECT_EQ((*newer)[999].n, 5000);

    // Appending to an older version branches without disturbing the newer.
    auto branch = older->added(Counted(-1));
    // Both versions extend the same older one with a different last item, so neither may be
    // treated as a continuation of the other.
    EXPECT_FALSE(branch->sameLine(*newer));
    EXPECT_EQ((*branch)[999].n, -1);
    EXPECT_EQ((*newer)[999].n, 5000);
    EXPECT_EQ(BoundedBuffer<int>::make(0, {1, 2, 3})->added(4)->size(), 4u);  // unbounded
    // A starting list longer than the limit is cut from the front: limit 2 keeps 2,3 of 1,2,3.
    EXPECT_EQ(BoundedBuffer<int>::make(2, {1, 2, 3})->list(), (std::vector<int>{2, 3}));
}

TEST(BufferModel, AppendIsOneInsertAndDropOneRemove) {
    Cell<BufferPtr<Item>> logs("logsProvider", BoundedBuffer<Item>::make(3));
    BufferModel<Item> model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.follow(logs);
    ModelSignals sig(&model);

    for (int i = 1; i <= 3; ++i) {
        // Cleared on each pass, so every append up to the limit of three must be exactly one
        // insert.
        sig.clear();
        logs.set(logs.value()->added(item(i)));
        EXPECT_EQ(sig.counts(), (std::vector<int>{1, 0, 0, 0}));
    }
    sig.clear();
    logs.set(logs.value()->added(item(4)));  // full: the oldest goes
    // The fourth item pushes out the first: one insert, one remove, and ids 2,3,4 remain.
    EXPECT_EQ(sig.counts(), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(model.get(0, "id").toLongLong(), 2);
    EXPECT_EQ(model.get(2, "id").toLongLong(), 4);
    EXPECT_EQ(sig.reset.count(), 0);

    for (int i = 5; i < 300; ++i) {  // across compactions
        logs.set(logs.value()->added(item(i)));
    }
    // The last id appended is 299, so the three rows shown are 297, 298 and 299.
    EXPECT_EQ(model.get(0, "id").toLongLong(), 297);
    EXPECT_EQ(model.get(2, "id").toLongLong(), 299);

    sig.clear();
    logs.set(logs.value()->cleared());
    // All three rows leave in a single remove.
    EXPECT_EQ(sig.counts(), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(sig.reset.count(), 0);
}

}  // namespace
}  // namespace brisel
