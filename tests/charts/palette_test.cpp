/*
 * Checks the colour side of the interface: icon button sizes under the text scale, the layout and
 * state of the palette dialog, the subscription usage line and the colour taken from the desktop.
 * The first test loads real QML and changes the theme under it. PaletteState keeps hue, chroma and
 * tone as requested and derives the shown colour from them, which may have less chroma. The last
 * test replaces the palette of the whole application and puts it back at the end.
 */
#include "app/color/harmonize.h"
#include "app/color/hct.h"
#include "app/theme/view_setup.h"
#include "app/theme/view_utils.h"
#include "app/widgets/palette/palette_model.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace brisel {
namespace {

// Icon buttons inside the compact theme take 20 × ((scale − 1) × 0.5 + 1)
// pixels of icon and 4 of padding on each side, and follow a change of the
// text scale.
TEST(CompactThemes, IconButtonsFollowTheTextScale) {
    QQmlEngine engine;
    prepareViewEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Brisel.Widgets
CommonMinIconButtonTheme {
    Row {
        IconButton { objectName: "first"; iconName: "close" }
        IconButton { objectName: "second"; iconName: "search" }
    }
}
)",
                      QUrl(QStringLiteral("qrc:/compact_theme_test.qml")));
    // Declared after the engine, so the objects are destroyed before the engine they run in.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    ThemeHelpers* theme = ThemeHelpers::of(&engine);
    ASSERT_NE(theme, nullptr);
    struct Row {
        double textScale, icon;
    };
    // At 1.4 the icon is 20 × (0.4 × 0.5 + 1) = 24. The last row returns to 1.0 to show that the
    // buttons shrink again.
    const Row rows[] = {{1.0, 20}, {1.4, 24}, {2.0, 30}, {1.0, 20}};
    for (const Row& r : rows) {
        // Keeps the scheme, so the text scale is all that changes for the buttons that already
        // exist.
        theme->rebuild(theme->scheme(), r.textScale);
        for (const char* name : {"first", "second"}) {
            auto* button = root->findChild<QQuickItem*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_DOUBLE_EQ(button->property("leftPadding").toDouble(), 4);
            EXPECT_DOUBLE_EQ(button->property("topPadding").toDouble(), 0);
            EXPECT_DOUBLE_EQ(button->implicitHeight(), r.icon) << r.textScale;
            // The padding of 4 on both sides adds 8 to the width only; the vertical padding is 0.
            EXPECT_DOUBLE_EQ(button->implicitWidth(), r.icon + 8) << r.textScale;
            auto* icon = qvariant_cast<QQuickItem*>(button->property("contentItem"));
            ASSERT_NE(icon, nullptr);
            EXPECT_DOUBLE_EQ(icon->property("size").toDouble(), r.icon) << r.textScale;
        }
    }
}

TEST(PaletteGeometry, TilesAndSwatches) {
    struct Row {
        double width;
        int tiles;
        double tileSize;
        int swatches;
        double swatchSize;
    };
    // Cells are 8 apart and stretch to fill the row: 7 × 36 + 6 × 8 = 300, and 4 × 69 + 3 × 8 =
    // 300. At 1000 the tiles stop at 11 per row and grow instead. There is at least one per row,
    // even at width 0.
    const Row rows[] = {
        {300, 7, 36, 4, 69},  // the palette dialog's box
        {30, 1, 30, 1, 30},   // under one tile: one per row, full width
        {0, 1, 0, 1, 0},     {1000, 11, (1000 - 80) / 11.0, 8, (1000 - 56) / 8.0}, {80, 2, 36, 1, 80},
    };
    for (const Row& r : rows) {
        const FlowCells t = toneTiles(r.width);
        EXPECT_EQ(t.perRow, r.tiles) << r.width;
        EXPECT_NEAR(t.size, r.tileSize, 1e-9) << r.width;
        const FlowCells s = schemeSwatches(r.width);
        EXPECT_EQ(s.perRow, r.swatches) << r.width;
        EXPECT_NEAR(s.size, r.swatchSize, 1e-9) << r.width;
    }
}

TEST(PaletteGeometry, MarkedToneAndLabels) {
    struct Row {
        double tone;
        std::optional<int> marked;
    };
    // The tone is rounded first and marked only if the result is a multiple of ten: 49.5 becomes
    // 50 and counts, 47.3 becomes 47 and does not.
    const Row rows[] = {{47.3, std::nullopt}, {49.5, 50},         {50.4, 50}, {44.9, std::nullopt}, {0, 0},
                        {100, 100},           {95, std::nullopt}, {99.5, 100}};
    for (const Row& r : rows) EXPECT_EQ(markedTone(r.tone), r.marked) << r.tone;
    EXPECT_EQ(toneLabelColor(50), QColor(Qt::white));
    EXPECT_EQ(toneLabelColor(60), QColor(Qt::black));
}

TEST(PaletteState, StartsFromTheColourAndKeepsTheRequestedChroma) {
    PaletteState state;
    QSignalSpy colours(&state, &PaletteState::colorChanged);
    const color::Hct start = color::Hct::from(300, 40, 47.3);
    state.setColor(QColor::fromRgba(start.toArgb()));
    // The start colour went through 8 bits per channel, so its tone comes back only approximately.
    EXPECT_NEAR(state.tone(), 47.3, 0.3);
    // A tone near 47 lies between two tiles, so none is marked.
    for (const QVariant& t : state.tiles()) EXPECT_FALSE(t.toMap().value("marked").toBool());
    state.selectTone(50);
    EXPECT_EQ(state.tone(), 50);
    const color::Hct picked = color::Hct::fromArgb(state.color().rgba());
    EXPECT_NEAR(picked.tone(), 50, 0.5);
    // The colour is solved from the stored hue and chroma, not from the previous colour, so
    // rounding does not add up over several moves.
    EXPECT_EQ(state.color(), QColor::fromRgba(color::solveToArgb(state.hue(), state.chroma(), 50)));
    // A colour written by someone else changes nothing of the state.
    state.setColor(QColor(Qt::red));
    // Only the first colour sets hue, chroma and tone; the tone picked since then must survive.
    EXPECT_EQ(state.tone(), 50);
    // Beyond the gamut at tone 90: hue and tone kept, chroma as high as it goes;
    // the requested chroma stays for later moves.
    state.setChroma(140);
    state.selectTone(90);
    state.setHue(30);
    // The shown colour has less chroma than this. Keeping the request lets the chroma come back
    // when a later tone or hue allows it.
    EXPECT_EQ(state.chroma(), 140);
    const color::Hct shown = color::Hct::fromArgb(state.color().rgba());
    EXPECT_NEAR(shown.tone(), 90, 0.5);
    EXPECT_LT(shown.chroma(), 140);
    EXPECT_LT(color::differenceDegrees(shown.hue(), 30), 3.0);
}

TEST(PaletteState, ChromaAboveTheSliderRangePutsTheThumbAtTheEnd) {
    PaletteState state;
    state.setColor(QColor::fromRgba(0xFFFF00FF));
    // Makes sure that this magenta really has a high chroma, without which the checks below would
    // say little.
    ASSERT_GT(state.chroma(), 100);
    EXPECT_LE(state.chromaSliderValue(), 150);
    EXPECT_EQ(state.chromaSliderValue(), std::min(150.0, state.chroma()));
}

TEST(SubscriptionUsage, BarAndText) {
    const qint64 gb = 1024LL * 1024 * 1024;
    // The first two amounts are added as the used part: 1 GB + 1 GB of 4 GB is half. An expiry of
    // 0 shows the given text in place of a date.
    const SubscriptionUsage half = subscriptionUsage(gb, gb, 4 * gb, 0, "Long term effective");
    EXPECT_DOUBLE_EQ(half.fill, 0.5);
    EXPECT_EQ(half.text, QStringLiteral("2GB / 4GB · Long term effective"));
    const SubscriptionUsage beyond = subscriptionUsage(4 * gb, 2 * gb, 4 * gb, 0, "x");
    // The bar stops at full while the text still tells the real 6 GB.
    EXPECT_DOUBLE_EQ(beyond.fill, 1.0);
    EXPECT_TRUE(beyond.text.startsWith(QStringLiteral("6GB / 4GB")));
    // Noon in local time keeps the calendar day away from either midnight.
    const qint64 expire = QDateTime(QDate(2030, 1, 2), QTime(12, 0)).toSecsSinceEpoch();
    EXPECT_TRUE(subscriptionUsage(0, 512, 1024, expire, "x").text.endsWith(QStringLiteral(" · 2030-01-02")));
    EXPECT_EQ(subscriptionUsage(0, 512, 1024, expire, "x").text.left(12), QStringLiteral("512B / 1KB ·"));
    // Without a total there is nothing to compare with, so the text is left empty.
    EXPECT_TRUE(subscriptionUsage(1, 1, 0, 0, "x").text.isEmpty());
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

TEST(SystemColor, TheDesktopHighlightWhenTheThemeSetsOne) {
    // The palette belongs to the application and not to this test, so it is kept for the last
    // line.
    const QPalette saved = QGuiApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Highlight, QColor(0x12, 0x34, 0x56));
    QGuiApplication::setPalette(palette);
    ASSERT_TRUE(color::platformHighlightColor().has_value());
    // The alpha byte is always filled in, so the colour is opaque.
    EXPECT_EQ(*color::platformHighlightColor(), 0xFF123456u);
    ColorSchemes schemes;
    EXPECT_EQ(schemes.systemColor(), QColor(0x12, 0x34, 0x56));
    // Qt's own fallback palette counts as none: the default seed.
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    QGuiApplication::setPalette(palette);
    EXPECT_FALSE(color::platformHighlightColor().has_value());
    // The same object gave the desktop colour above, so it asks again on each call and does not
    // keep the first answer.
    EXPECT_EQ(schemes.systemColor(), QColor(0xFF, 0xB7, 0x00));
    // Nothing given means the system colour.
    EXPECT_EQ(schemes.generate(QVariant(), false, "content"),
              color::generateColorScheme(0xFFFFB700u, Brightness::light, SchemeVariant::content));
    // A given colour takes the place of the system colour as the seed; the flag selects dark and
    // the string the variant.
    EXPECT_EQ(schemes.generate(QColor(0x79, 0x55, 0x48), true, "tonalSpot"),
              color::generateColorScheme(0xFF795548u, Brightness::dark, SchemeVariant::tonalSpot));
    QGuiApplication::setPalette(saved);
}

}  // namespace
}  // namespace brisel
