#include "app/state/cell.h"

#include "tests/state/test_records.h"

#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace brisel {

// A value that counts how often its QML form is built.
struct Tally {
    int n = 0;
    friend bool operator==(const Tally&, const Tally&) = default;
};
int tallyBuilds = 0;
template <>
struct VariantOf<Tally> {
    static QVariant make(const Tally& t) {
        ++tallyBuilds;
        return t.n;
    }
};

namespace {

using test::Item;
using test::item;

TEST(Cell, NotifiesOnlyWhenTheValueDiffers) {
    Cell<Item> cell("itemProvider", item(1));
    QSignalSpy spy(&cell, &CellBase::changed);

    EXPECT_FALSE(cell.set(item(1)));  // equal but distinct record
    EXPECT_FALSE(cell.update([](const Item& now) { return now.copyWith(); }));
    EXPECT_EQ(spy.count(), 0);

    EXPECT_TRUE(cell.update([](const Item& now) { return now.copyWith({.rank = 2}); }));
    EXPECT_TRUE(cell.set(item(1, "other")));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(cell.value().label, "other");
}

TEST(Cell, FollowsTheUpdateRulesByKindOfValue) {
    Cell<std::optional<std::int64_t>> id("currentProfileIdProvider", std::nullopt);
    QSignalSpy idSpy(&id, &CellBase::changed);
    EXPECT_FALSE(id.set(std::nullopt));
    EXPECT_TRUE(id.set(0));  // an absent value differs from any number
    EXPECT_FALSE(id.set(0));
    EXPECT_EQ(idSpy.count(), 1);

    Cell<double> width("sideWidthProvider", 0);
    QSignalSpy widthSpy(&width, &CellBase::changed);
    EXPECT_TRUE(width.set(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(width.set(std::numeric_limits<double>::quiet_NaN()));  // NaN always changes
    EXPECT_EQ(widthSpy.count(), 2);

    // Shared objects by identity: equal content in a new object notifies.
    auto list = std::make_shared<const std::vector<int>>(std::vector<int>{1});
    Cell<std::shared_ptr<const std::vector<int>>> shared("buffer", list);
    QSignalSpy sharedSpy(&shared, &CellBase::changed);
    EXPECT_FALSE(shared.set(list));
    EXPECT_TRUE(shared.set(std::make_shared<const std::vector<int>>(*list)));
    EXPECT_EQ(sharedSpy.count(), 1);
}

TEST(Cell, QmlValueIsTheRecordJsonBuiltOncePerChange) {
    Cell<Item> cell("itemProvider", item(7, "seven", 3));
    const QVariantMap first = cell.variant().toMap();
    EXPECT_EQ(first.value("id").toLongLong(), 7);
    EXPECT_EQ(first.value("label").toString(), "seven");
    EXPECT_EQ(first.value("rank").toInt(), 3);
    cell.set(item(7, "eight", 3));
    EXPECT_EQ(cell.property("value").toMap().value("label").toString(), "eight");
    EXPECT_EQ(cell.property("name").toString(), "itemProvider");

    tallyBuilds = 0;
    Cell<Tally> tally("tally", Tally{1});
    tally.set(Tally{2});
    tally.set(Tally{3});  // not read in between: nothing built
    EXPECT_EQ(tally.variant().toInt(), 3);
    EXPECT_EQ(tally.variant().toInt(), 3);
    EXPECT_EQ(tallyBuilds, 1);
    tally.set(Tally{4});
    EXPECT_EQ(tally.variant().toInt(), 4);
    EXPECT_EQ(tallyBuilds, 2);
}

TEST(Cell, LargeIntegersReachQmlExactAsText) {
    Cell<std::int64_t> big("id", 1234567890123456789);
    EXPECT_EQ(big.variant().toString(), "1234567890123456789");
    Cell<std::int64_t> small("n", 42);
    EXPECT_EQ(small.variant().typeId(), QMetaType::LongLong);
}

TEST(DerivedCell, PublishesOnlyWhenTheResultChanges) {
    Cell<double> width("viewWidth", 100);
    DerivedCell<bool> wide("wide", [&] { return width.value() > 600; }, {&width});
    auto label =
        project("wideLabel", wide, [](bool w) { return w ? std::string("wide") : std::string("narrow"); });
    QSignalSpy wideSpy(&wide, &CellBase::changed);
    QSignalSpy labelSpy(label.get(), &CellBase::changed);

    std::vector<bool> heard;
    QObject context;
    listen(wide, &context, [&](bool now) { heard.push_back(now); });

    width.set(200);  // still narrow: the derived cells stay silent
    EXPECT_EQ(wideSpy.count(), 0);
    width.set(700);
    width.set(800);
    EXPECT_EQ(wideSpy.count(), 1);
    EXPECT_EQ(labelSpy.count(), 1);
    EXPECT_EQ(label->value(), "wide");
    EXPECT_EQ(heard, std::vector<bool>{true});
}

// A derived cell nothing listens to computes on its next read, not at each
// change of its sources; one that gains a listener starts from the current
// value and is eager from then on.
TEST(DerivedCell, ComputesOnlyWhenReadWhileNothingListens) {
    Cell<int> source("source", 1);
    int computed = 0;
    DerivedCell<int> twice("twice",
                           [&] {
                               ++computed;
                               return source.value() * 2;
                           },
                           {&source});
    ASSERT_EQ(computed, 1);  // made with its value
    source.set(2);
    source.set(3);
    EXPECT_EQ(computed, 1);
    EXPECT_EQ(twice.variant().toInt(), 6) << "the QML form is the current value too";
    EXPECT_EQ(twice.value(), 6);
    EXPECT_EQ(computed, 2);

    source.set(4);
    QSignalSpy spy(&twice, &CellBase::changed);
    EXPECT_EQ(computed, 3) << "a new listener starts from the current value";
    source.set(4);
    EXPECT_EQ(spy.count(), 0);
    source.set(5);
    EXPECT_EQ(computed, 4);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(twice.value(), 10);

    // A derived cell over it listens: both stay eager.
    DerivedCell<int> plusOne("plusOne", [&] { return twice.value() + 1; }, {&twice});
    source.set(6);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(plusOne.value(), 13);
}

}  // namespace
}  // namespace brisel
