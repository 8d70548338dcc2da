/*
 * These tests settle when assigning to a state cell counts as a change. A small cell asks
 * updateShouldNotify before it stores a value and counts the assignments that pass. Records
 * compare by their fields, shared buffers by address, and plain numbers, optionals and vectors by
 * value, with NaN as the exception.
 */
#include "app/common/cell_update.h"

#include "app/common/fixed_list.h"
#include "tests/common/qt_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brisel {
namespace {

struct Setting {
    bool autoLaunch = false;
    QString name;
    bool operator==(const Setting&) const = default;
};

// A cell the way the state cells use the helpers: it notifies on every
// assignment that passes the rule.
template <class T>
class TestCell : public CellUpdateMixin<TestCell<T>, T> {
  public:
    explicit TestCell(T initial) : value_(std::move(initial)) {}
    const T& value() const { return value_; }
    void setValue(T next) {
        // The comparison has to come first, because the next line moves the new value away. A
        // rejected value is dropped and the old one stays.
        if (updateShouldNotify(value_, next)) {
            value_ = std::move(next);
            ++notified;
        }
    }
    int notified = 0;

  private:
    T value_;
};

TEST(CellUpdate, EqualRecordsAreNoChange) {
    TestCell<Setting> cell(Setting{false, "a"});
    // The function returns a new record with the same fields, so update reports false and nothing
    // is counted.
    EXPECT_FALSE(cell.update([](const Setting& s) { return Setting{s.autoLaunch, s.name}; }));
    EXPECT_EQ(cell.notified, 0);
    cell.setValue(Setting{false, "a"});  // equal but distinct record
    EXPECT_EQ(cell.notified, 0);
    // Taking the record by value gives the function its own copy to edit, so the stored one is
    // still the old value when the two are compared.
    EXPECT_TRUE(cell.update([](Setting s) {
        s.autoLaunch = true;
        return s;
    }));
    EXPECT_EQ(cell.notified, 1);
    EXPECT_TRUE(cell.value().autoLaunch);
}

TEST(CellUpdate, BuffersCompareByIdentity) {
    using Buffer = std::shared_ptr<const FixedList<int>>;
    const Buffer first = std::make_shared<FixedList<int>>(2, std::vector<int>{1});
    TestCell<Buffer> cell(first);
    // The same pointer again is no change, whatever the buffer holds.
    cell.setValue(first);
    EXPECT_EQ(cell.notified, 0);
    // Comparing shared pointers compares addresses, so a copy with equal items still notifies.
    // This spares a walk through the items.
    cell.setValue(std::make_shared<FixedList<int>>(first->copyWith()));  // same items, new buffer
    EXPECT_EQ(cell.notified, 1);
}

TEST(CellUpdate, NumbersTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is not equal to itself, so storing it again counts as a change each time.
    EXPECT_TRUE(updateShouldNotify(nan, nan));
    EXPECT_TRUE(updateShouldNotify(1.0, nan));
    EXPECT_FALSE(updateShouldNotify(2.5, 2.5));
    // An empty optional differs from one that holds 0.
    EXPECT_TRUE(updateShouldNotify(std::optional<int>{}, std::optional<int>{0}));
    EXPECT_FALSE(updateShouldNotify(std::optional<int>{}, std::optional<int>{}));
    EXPECT_FALSE(updateShouldNotify(std::optional<int>{3}, std::optional<int>{3}));
    // The rule for NaN reaches into an optional too, since two filled optionals compare by their
    // contents.
    EXPECT_TRUE(updateShouldNotify(std::optional<double>{nan}, std::optional<double>{nan}));
    EXPECT_FALSE(updateShouldNotify(std::vector<int>{1, 2}, std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace brisel
