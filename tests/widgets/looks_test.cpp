/*
 * Compares the widgets' choices of colour, text span and sheet kind with tables of expected
 * values. The colour tests build a scheme from a fixed seed and name the expected colours by their
 * role in it, so they check which role is picked and at what alpha rather than the role's own
 * value. The sheet tests give window and panel sizes as plain numbers, so no view has to be laid
 * out.
 */
#include "app/theme/view_utils.h"
#include "app/widgets/card_look.h"
#include "app/widgets/hosts.h"
#include "app/widgets/scaffold_state.h"
#include "app/widgets/scopes.h"
#include "app/widgets/texts.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

color::ColorScheme scheme() {
    return color::generateColorScheme(0xFF795548u, Brightness::light, SchemeVariant::content);
}

// Takes the colour by value, so the scheme's own role keeps its alpha.
QColor alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// Selection decides the first colour and an error the other two, so a filled card that is both
// selected and in error keeps the selected background at alpha 0.8 with both other colours in the
// error role.
TEST(CardLook, ColoursPerTypeAndState) {
    const auto s = scheme();
    struct Row {
        CardType type;
        bool selected;
        bool error;
        CardColors expected;
    };
    const Row rows[] = {
        {CardType::filled, false, false, {s.surfaceContainerHigh, s.onSurfaceVariant, s.primary}},
        {CardType::filled,
         true,
         false,
         {alpha(s.secondaryContainer, 0.8), s.onSecondaryContainer, s.primary}},
        {CardType::plain, false, false, {s.surfaceContainerLow, s.onSurfaceVariant, s.primary}},
        {CardType::plain, true, false, {s.secondaryContainer, s.onSecondaryContainer, s.primary}},
        {CardType::plain, false, true, {s.surfaceContainerLow, s.error, s.error}},
        {CardType::filled, true, true, {alpha(s.secondaryContainer, 0.8), s.error, s.error}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(cardColors(s, r.type, r.selected, r.error), r.expected)
            << static_cast<int>(r.type) << r.selected << r.error;
    }
}

// A filled card has a border only on error. On a plain card an error takes over the colour, and
// selection then only strengthens it: at rest the alpha is 0.6 when selected and 0.3 when not.
TEST(CardLook, BorderPerStateActiveAndAtRest) {
    const auto s = scheme();
    struct Row {
        CardType type;
        bool selected;
        bool error;
        std::optional<QColor> active;
        std::optional<QColor> rest;
    };
    const Row rows[] = {
        {CardType::filled, false, false, std::nullopt, std::nullopt},
        {CardType::filled, true, false, std::nullopt, std::nullopt},
        {CardType::filled, false, true, s.error, s.error},
        {CardType::plain, true, false, alpha(s.primary, 0.8), s.primary},
        {CardType::plain, false, false, alpha(s.primary, 0.6), s.surfaceContainerHighest},
        {CardType::plain, true, true, alpha(s.error, 0.8), alpha(s.error, 0.6)},
        {CardType::plain, false, true, alpha(s.error, 0.38), alpha(s.error, 0.3)},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(cardBorder(s, r.type, r.selected, r.error, true), r.active) << r.selected << r.error;
        EXPECT_EQ(cardBorder(s, r.type, r.selected, r.error, false), r.rest) << r.selected << r.error;
    }
}

// Neighbouring characters of one kind share a span, and an empty text gives no span at all. Flags,
// joined sequences and skin tones are several code points each but must stay whole, and letters
// outside ASCII still count as plain text.
TEST(EmojiText, SpansOfEmojiAndPlainText) {
    struct Row {
        QString text;
        std::vector<TextSpan> spans;
    };
    const Row rows[] = {
        {"", {}},
        {"plain text", {{"plain text", false}}},
        {QStringLiteral("a😀b"), {{"a", false}, {QStringLiteral("😀"), true}, {"b", false}}},
        {QStringLiteral("ends 🇯🇵"), {{"ends ", false}, {QStringLiteral("🇯🇵"), true}}},
        {QStringLiteral("👩‍💻x"), {{QStringLiteral("👩‍💻"), true}, {"x", false}}},
        {QStringLiteral("👍🏽"), {{QStringLiteral("👍🏽"), true}}},
        {QStringLiteral("东京 Москва"), {{QStringLiteral("东京 Москва"), false}}},
    };
    for (const Row& r : rows) EXPECT_EQ(emojiSpans(r.text), r.spans) << r.text.toStdString();
}

// The escaping has to be done run by run: applied to the finished string it would also escape the
// span tags put around the emoji.
TEST(EmojiText, RichTextEscapesPlainRunsAndMarksEmoji) {
    EXPECT_EQ(emojiRichText(QStringLiteral("<b>😀")),
              QStringLiteral("&lt;b&gt;<span style=\"font-family:'Twemoji'\">😀</span>"));
}

// Alpha 5 over blue is 50000ff when unpadded, so cutting two digits would leave 000ff. Padded to
// 050000ff, the cut leaves the right six.
TEST(EmptyState, ColourCodesPadToEightDigitsBeforeTheAlphaGoes) {
    EXPECT_EQ(colorToHex(QColor(255, 255, 255)), "ffffff");
    EXPECT_EQ(colorToHex(QColor(0x12, 0x34, 0x56)), "123456");
    // A small alpha would lose a digit without the padding.
    EXPECT_EQ(colorToHex(QColor(0, 0, 0xff, 5)), "0000ff");
}

// The match is by exact case: the lower-case #6750a4 stays, although its upper-case twin is
// replaced.
TEST(EmptyState, RecolouringReplacesTheFourUpperCaseCodesOnly) {
    const auto s = scheme();
    const QString svg = QStringLiteral("#E8DEF8 #6750A4 #FDF7FF #C4C7C5 #6750a4 #123456");
    const QString out = recolorEmptyStateSvg(svg, s);
    EXPECT_EQ(out, QStringLiteral("#%1 #%2 #%3 #%4 #6750a4 #123456")
                       .arg(colorToHex(s.secondaryContainer), colorToHex(s.primary), colorToHex(s.surface),
                            colorToHex(s.outlineVariant)));
    EXPECT_EQ(recolorEmptyStateSvg(QStringLiteral("<svg/>"), s), QStringLiteral("<svg/>"));
}

TEST(Sheets, ChoiceFollowsTheMobileFlagAndForceFull) {
    EXPECT_EQ(sheetKind(true), SheetTypes::bottomSheet);
    EXPECT_EQ(sheetKind(false), SheetTypes::sideSheet);
    EXPECT_EQ(extendKind(true, false), SheetTypes::page);
    EXPECT_EQ(extendKind(false, false), SheetTypes::sideSheet);
    EXPECT_EQ(extendKind(false, true), SheetTypes::page);
    SheetHost host;
    // The limit belongs to the mobile side: 600 is still mobile, 601 is not.
    for (auto [width, mobile] : {std::pair{600.0, true}, {601.0, false}, {360.0, true}, {1280.0, false}}) {
        host.setViewWidth(width);
        EXPECT_EQ(host.isMobile(), mobile) << width;
    }
    // The width is still 1280 from the loop, so a true here can only come from the reader.
    host.setMobileReader([] { return true; });
    EXPECT_TRUE(host.isMobile());
}

// The region is the window less the panel's extent along its edge: 1000 - 300 leaves 700 beside a
// side sheet, 700 - 400 leaves 300 above a bottom sheet. It stops at zero for a panel wider than
// the window, and a page takes nothing away.
TEST(Sheets, BarrierRegionLeavesOutThePanelsEdgeStrip) {
    struct Row {
        int type;
        QSizeF panel;
        QRectF region;
    };
    const QSizeF window(1000, 700);
    const Row rows[] = {
        // A side sheet's strip is on the right, whatever its height.
        {SheetTypes::sideSheet, {300, 700}, {0, 0, 700, 700}},
        {SheetTypes::sideSheet, {360, 200}, {0, 0, 640, 700}},
        // Not yet laid out: all of the barrier.
        {SheetTypes::sideSheet, {0, 0}, {0, 0, 1000, 700}},
        // Wider than the window: nothing left beside it.
        {SheetTypes::sideSheet, {1200, 700}, {0, 0, 0, 700}},
        {SheetTypes::bottomSheet, {1000, 400}, {0, 0, 1000, 300}},
        {SheetTypes::page, {1000, 400}, {0, 0, 1000, 700}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(sheetBarrierRegion(row.type, window, row.panel), row.region)
            << row.type << " " << row.panel.width();
    }
}

}  // namespace
}  // namespace brisel
