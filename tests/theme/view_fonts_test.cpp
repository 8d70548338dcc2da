#include "app/theme/view_setup.h"

#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <vector>

namespace brisel {
namespace {

// The family (in lower case) of the face each run of `text` is drawn in,
// in a font made now.
QStringList drawnFamilies(const QString& text) {
    QTextLayout layout(text, QFont());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        families.append(run.rawFont().familyName().toLower());
    }
    return families;
}

// Puts the application font back as it was for the tests that follow.
class ViewFontsTest : public ::testing::Test {
  protected:
    void TearDown() override { QGuiApplication::setFont(saved_); }

  private:
    QFont saved_ = QGuiApplication::font();
};

TEST_F(ViewFontsTest, EachLanguageTakesTheCjkFaceOfItsOwnScript) {
    struct Case {
        const char* locale;
        const char* cjk;
    };
    const std::vector<Case> cases = {
        {"ja", "Noto Sans CJK JP"}, {"ja_JP", "Noto Sans CJK JP"}, {"zh_CN", "Noto Sans CJK SC"},
        {"en", "Noto Sans CJK SC"}, {"ru", "Noto Sans CJK SC"},    {"", "Noto Sans CJK SC"},
    };
    const QString desktop = QGuiApplication::font().families().value(0, QGuiApplication::font().family());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(viewFontFamilies(QString::fromLatin1(c.locale)),
                  (QStringList{desktop, QString::fromLatin1(c.cjk), QStringLiteral("Noto Color Emoji")}));
    }
}

TEST_F(ViewFontsTest, JapaneseIsDrawnInTheJapaneseFaceAndChineseInTheChineseOne) {
    installViewFonts(QStringLiteral("en"));
    // Han characters whose Japanese and Chinese forms differ, with kana.
    const QString japanese = QStringLiteral("設定を直す骨");
    const QString chinese = QStringLiteral("设置直骨");
    // English text falls back to the Simplified Chinese face for Han.
    EXPECT_EQ(drawnFamilies(japanese), QStringList{QStringLiteral("noto sans cjk sc")});

    useViewFontsOf(QStringLiteral("ja"));
    EXPECT_EQ(QGuiApplication::font().families().value(1), QStringLiteral("Noto Sans CJK JP"));
    EXPECT_EQ(drawnFamilies(japanese), QStringList{QStringLiteral("noto sans cjk jp")});

    useViewFontsOf(QStringLiteral("zh_CN"));
    EXPECT_EQ(drawnFamilies(chinese), QStringList{QStringLiteral("noto sans cjk sc")});

    // Back to Japanese: the face chosen for Chinese meanwhile is not reused,
    // and the desktop's face stays first whatever came before.
    useViewFontsOf(QStringLiteral("ja"));
    EXPECT_EQ(drawnFamilies(japanese), QStringList{QStringLiteral("noto sans cjk jp")});
    EXPECT_EQ(QGuiApplication::font().families().size(), 3);
    useViewFontsOf(QStringLiteral("ru"));
    EXPECT_EQ(QGuiApplication::font().families().value(1), QStringLiteral("Noto Sans CJK SC"));
}

}  // namespace
}  // namespace brisel
