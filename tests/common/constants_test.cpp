/*
 * Checks sizes that follow the text scale, fixed texts such as the user agent, the constants kept
 * for one run, and the display of traffic amounts. The make functions and getWidgetHeight take the
 * scale as an argument, while listHeaderPadding and corePipeName answer from whatever is currently
 * installed. One test therefore installs a second set inside a scope and looks at the outer one
 * again afterwards.
 */
#include "app/common/constants.h"

#include "app/common/num_ext.h"
#include "app/common/service_slot.h"
#include "tests/common/qt_print.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(Constants, WidgetHeight) {
    // A height of n rows is n * 80 plus n - 1 gaps of 14, so two rows give 160 + 14 = 174. Zero
    // rows must be its own case, as the formula would give -14. The gap does not grow at scale
    // 1.4, the rows do.
    EXPECT_DOUBLE_EQ(getWidgetHeight(0, 1.0), 0);
    EXPECT_DOUBLE_EQ(getWidgetHeight(1, 1.0), 80);
    EXPECT_DOUBLE_EQ(getWidgetHeight(2, 1.0), 174);
    EXPECT_DOUBLE_EQ(getWidgetHeight(1, 1.4), 96);  // 80.ap grows by 20 %
    EXPECT_DOUBLE_EQ(getWidgetHeight(2, 1.4), 96 * 2 + 14);
}

TEST(Constants, PaddingsAndTexts) {
    EXPECT_EQ(makeBaseInfoEdgeInsets(1.0), (EdgeInsets{16, 16, 16, 16}));
    EXPECT_EQ(makeListHeaderPadding(0.8), (EdgeInsets{14.4, 21.6, 7.2, 7.2}));
    EXPECT_EQ(PackageInfoExtension::ua("1.2.3"), "BriselVPN/v1.2.3 tandrel-verge Platform/windows");
    const QRegularExpression shape(R"(^\\\\\.\\pipe\\BriselCore_[0-9a-f]{32}$)");
    EXPECT_TRUE(shape.match(corePipeName()).hasMatch()) << corePipeName().toStdString();
    EXPECT_EQ(corePipeName(), corePipeName());
}

TEST(Constants, EachRunHasItsOwnPipeNameAndPaddings) {
    const QString outer = corePipeName();
    {
        // Locals are destroyed in reverse order, so at the closing brace the run constants go
        // before the scale they were computed from.
        const Installed<CurrentTextScale> scale;
        setCurrentTextScale(0.8);
        const Installed<RunConstants> run;
        EXPECT_NE(corePipeName(), outer);
        EXPECT_EQ(listHeaderPadding(), makeListHeaderPadding(0.8));
        setCurrentTextScale(1.0);
        EXPECT_EQ(listHeaderPadding(), makeListHeaderPadding(0.8));  // kept from the first use
    }
    EXPECT_EQ(corePipeName(), outer);
    EXPECT_EQ(currentTextScale(), 1.0);
}

TEST(NumExt, Traffic) {
    struct Case {
        double bytes;
        QString value;
        TrafficUnit unit;
    };
    // The value is divided by 1024 until it falls below 1024 or the unit is TB: 1536 / 1024 = 1.5
    // KB. TB is the last unit, so 1024 to the fifth power stays "1024" TB.
    const std::vector<Case> cases = {
        {0, "0", TrafficUnit::B},
        {1023, "1023", TrafficUnit::B},
        {1024, "1", TrafficUnit::KB},
        {1536, "1.5", TrafficUnit::KB},
        {1024.0 * 1024 * 1.25, "1.3", TrafficUnit::MB},
        {1024.0 * 1024 * 1024 * 1024, "1", TrafficUnit::TB},
        {1024.0 * 1024 * 1024 * 1024 * 1024, "1024", TrafficUnit::TB},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumExt::traffic(c.bytes), (TrafficShowParts{c.value, c.unit})) << c.bytes;
    }
}

TEST(NumExt, TrafficTextIsTheValueFollowedByItsUnit) {
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1KB"},
        {2048, "2KB"},
        {1536, "1.5KB"},
        {1024.0 * 1024 * 1.25, "1.3MB"},  // a half goes away from zero
        {235.8 * 1024 * 1024, "235.8MB"},
        {1024.0 * 1024 * 1024 * 1024 * 1024, "1024TB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(NumExt::trafficText(bytes), QString::fromUtf8(text)) << bytes;
        const TrafficShowParts parts = NumExt::traffic(bytes);
        // Ties the two functions together: for 1536 the text "1.5KB" must begin with the value
        // "1.5" that traffic returns.
        EXPECT_TRUE(NumExt::trafficText(bytes).startsWith(parts.value)) << bytes;
    }
}

}  // namespace
}  // namespace brisel
