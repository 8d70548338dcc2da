// The code editor: highlighting by position, find, replacing and importing
// text as one undo step, folding in a Qt Quick TextEdit, the gutter's lines
// and the page's Save, menu and toolbar rules.

#include "app/common/service_slot.h"
#include "app/l10n/localization.h"
#include "app/net/network_context.h"
#include "app/net/request.h"
#include "app/pages/editor/code_document.h"
#include "app/pages/editor/editor_page.h"
#include "app/pages/editor/find_controller.h"
#include "app/pages/editor/line_gutter.h"
#include "app/pages/editor/line_layout.h"
#include "app/pages/editor/syntax_highlighters.h"
#include "app/pages/editor/text_viewport.h"
#include "net_standin/http_server.h"
#include "tests/support/task_await.h"
#include "tests/support/test_util.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace brisel {
namespace {

using net_standin::HttpServer;
using net_standin::Reply;

struct Look {
    QRgb color = 0;
    bool italic = false;
};

// The highlighted look of the character at `column` of line `line`.
std::optional<Look> lookAt(QTextDocument& document, int line, int column) {
    // A QSyntaxHighlighter puts its colours into the extra formats of a block's layout and leaves
    // the document's own character formats alone, so the look has to be read there. A range covers
    // start up to, but not including, start + length; a character in no range gives nullopt.
    const QTextBlock block = document.findBlockByNumber(line);
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (column >= range.start && column < range.start + range.length) {
            return Look{range.format.foreground().color().rgba(), range.format.fontItalic()};
        }
    }
    return std::nullopt;
}

// Only the needle's first character is checked, so a needle names a place and not a whole range:
// 'MATCH stands for the string that begins there.
struct Probe {
    int line;
    const char* needle;  // the first occurrence on that line
    QRgb color;          // 0: not highlighted
    bool italic = false;
};

// rehighlight() works through the whole document before it returns, so the probes can be read
// right away without waiting for events. An ASSERT in here ends this helper only, not the test.
void checkProbes(const QString& mode, const QString& text, const std::vector<Probe>& probes) {
    QTextDocument document;
    document.setPlainText(text);
    std::unique_ptr<QSyntaxHighlighter> highlighter = makeHighlighter(mode, &document);
    ASSERT_TRUE(highlighter);
    highlighter->rehighlight();
    for (const Probe& probe : probes) {
        const QString lineText = document.findBlockByNumber(probe.line).text();
        const int column = static_cast<int>(lineText.indexOf(QString::fromUtf8(probe.needle)));
        // A needle that is not on its line would otherwise pass as "not highlighted" where the
        // expected colour is 0.
        ASSERT_GE(column, 0) << probe.needle;
        const std::optional<Look> look = lookAt(document, probe.line, column);
        if (probe.color == 0) {
            EXPECT_FALSE(look.has_value())
                << mode.toStdString() << " line " << probe.line << " " << probe.needle;
            continue;
        }
        ASSERT_TRUE(look.has_value()) << mode.toStdString() << " line " << probe.line << " " << probe.needle;
        EXPECT_EQ(look->color, probe.color)
            << mode.toStdString() << " line " << probe.line << " " << probe.needle;
        EXPECT_EQ(look->italic, probe.italic) << probe.needle;
    }
}

TEST(Highlighting, YamlClassesByPosition) {
    const QString yaml = QStringLiteral(
        "# profile\n"                     // 0
        "mixed-port: 7890\n"              // 1
        "allow-lan: true\n"               // 2
        "proxies:\n"                      // 3
        "  - name: \"HK 01\"  # first\n"  // 4
        "    port: &p 443\n"              // 5
        "    alias: *p\n"                 // 6
        "    note: |\n"                   // 7
        "      key: not a key\n"          // 8
        "      # not a comment\n"         // 9
        "    after: null\n"               // 10
        "rules: ['MATCH,DIRECT', 1.5]\n"  // 11
        "---\n");                         // 12
    checkProbes(QStringLiteral("yaml"), yaml,
                {
                    {0, "# profile", EditorPalette::comment, true},
                    {1, "mixed-port", EditorPalette::name},
                    {1, "7890", EditorPalette::number},
                    {2, "true", EditorPalette::literal},
                    {3, "proxies", EditorPalette::name},
                    {4, "-", EditorPalette::symbol},
                    {4, "name", EditorPalette::name},
                    {4, "\"HK 01\"", EditorPalette::string},
                    {4, "# first", EditorPalette::comment, true},
                    {5, "&p", EditorPalette::number},
                    {5, "443", EditorPalette::number},
                    {6, "*p", EditorPalette::number},
                    {7, "|", EditorPalette::symbol},
                    {8, "key", EditorPalette::string},
                    {9, "# not", EditorPalette::string},
                    {10, "after", EditorPalette::name},
                    {10, "null", EditorPalette::literal},
                    {11, "'MATCH", EditorPalette::string},
                    {11, "1.5", EditorPalette::number},
                    {11, "[", EditorPalette::symbol},
                    {12, "---", EditorPalette::symbol},
                });
}

// An edit that opens or closes a block scalar re-highlights the lines after
// it: the block state carries across lines.
TEST(Highlighting, YamlEditsCarryTheBlockStateToTheNextLines) {
    QTextDocument document;
    // A document announces its edits only once it has a layout, as the
    // editor's always has.
    document.documentLayout();
    document.setPlainText(QStringLiteral("a: |\n  text: 1\n  more\nb: 2"));
    std::unique_ptr<QSyntaxHighlighter> highlighter = makeHighlighter(QStringLiteral("yaml"), &document);
    // Gives 0 for a character without a highlight, so that a wait can compare colours before the
    // first pass has run.
    auto colorAt = [&](int line, int column) {
        const std::optional<Look> look = lookAt(document, line, column);
        return look ? look->color : QRgb(0);
    };
    // The first pass is queued (edits wait for it).
    ASSERT_TRUE(test::waitFor([&] { return colorAt(1, 2) == EditorPalette::string; }));
    ASSERT_EQ(colorAt(3, 0), EditorPalette::name);

    QTextCursor cursor(&document);
    // Position 3 is the bar in "a: |". The edit is highlighted within the call that makes it,
    // which is why no wait follows.
    cursor.setPosition(3);
    cursor.deleteChar();  // "a: " no longer opens a block scalar
    EXPECT_EQ(colorAt(1, 2), EditorPalette::name) << "the next line is a key again";
    EXPECT_EQ(colorAt(3, 0), EditorPalette::name);

    cursor.insertText(QStringLiteral(">"));
    EXPECT_EQ(colorAt(1, 2), EditorPalette::string);
    EXPECT_EQ(colorAt(2, 2), EditorPalette::string);
    EXPECT_EQ(colorAt(3, 0), EditorPalette::name) << "the scalar ends at the outdent";
}

// Keys and values are both quoted strings and have to be told apart by the colon after them. A
// colon inside a string, as in "value: not a key", does not make it a key.
TEST(Highlighting, JsonClassesByPosition) {
    const QString json = QStringLiteral(
        "{\n"
        "  \"name\": \"value: not a key\",\n"
        "  \"count\": -12.5e3,\n"
        "  \"on\": true, \"off\": null\n"
        "}\n");
    checkProbes(QStringLiteral("json"), json,
                {
                    {1, "\"name\"", EditorPalette::name},
                    {1, "\"value", EditorPalette::string},
                    {2, "-12.5e3", EditorPalette::number},
                    {3, "true", EditorPalette::literal},
                    {3, "\"off\"", EditorPalette::name},
                    {3, "null", EditorPalette::literal},
                });
}

TEST(Highlighting, JavaScriptClassesByPosition) {
    const QString js = QStringLiteral(
        "/* rules\n"                                        // 0
        "   kept */ const main = (config) => {\n"           // 1
        "  // a comment\n"                                  // 2
        "  const re = /ab+c\\/d/gi;\n"                      // 3
        "  const half = count / 2;\n"                       // 4
        "  const t = `line ${config.name}\n"                // 5
        "  still template`;\n"                              // 6
        "  if (config.x === undefined) return 'single';\n"  // 7
        "  return print(0x1F);\n"                           // 8
        "}\n");
    checkProbes(QStringLiteral("javascript"), js,
                {
                    {0, "/* rules", EditorPalette::comment, true},
                    {1, "kept", EditorPalette::comment, true},
                    {1, "const", EditorPalette::keyword},
                    {2, "// a comment", EditorPalette::comment, true},
                    {3, "/ab+c", EditorPalette::string},
                    {4, "count", 0},
                    {4, "2", EditorPalette::number},
                    {5, "`line", EditorPalette::string},
                    {5, "${", EditorPalette::symbol},
                    {6, "still", EditorPalette::string},
                    {7, "undefined", EditorPalette::literal},
                    {7, "return", EditorPalette::keyword},
                    {7, "'single'", EditorPalette::string},
                    {8, "print", EditorPalette::symbol},
                    {8, "0x1F", EditorPalette::number},
                });
}

TEST(Highlighting, ModesByName) {
    QTextDocument document;
    for (const QString mode : {"yaml", "javascript", "json"})
        EXPECT_TRUE(makeHighlighter(mode, &document)) << mode.toStdString();
    // An unknown mode gives null and no plain fallback, so a caller has to be ready for a missing
    // highlighter.
    EXPECT_FALSE(makeHighlighter(QStringLiteral("python"), &document));
}

// ---------------------------------------------------------------------------
// Find

TEST(Find, CounterOptionsAndSteps) {
    QTextDocument document;
    // The matches of "alpha" start at 0, 11 and 17: the first line has 10 characters, and its line
    // break counts as one more position. With case considered, only the one at 11 is left.
    document.setPlainText(QStringLiteral("Alpha beta\nalpha ALPHA\nbeta 42 and 7"));
    FindController find;
    find.setDocument(&document);
    find.setQuery(QStringLiteral("alpha"));
    EXPECT_FALSE(find.hasResult()) << "nothing while find mode is off";
    find.setActive(true);
    EXPECT_EQ(find.matchCount(), 3);
    EXPECT_EQ(find.counter(), "1/3");
    find.next();
    EXPECT_EQ(find.counter(), "2/3");
    // From 2/3 the first step goes back to 1/3 and the second wraps round to 3/3. The enter()
    // after it wraps the other way, to 1/3.
    find.previous();
    find.previous();
    EXPECT_EQ(find.counter(), "3/3") << "previous wraps";
    EXPECT_TRUE(find.enter());
    EXPECT_EQ(find.counter(), "1/3") << "Enter moves to the next match";

    find.setCaseSensitive(true);
    EXPECT_EQ(find.matchCount(), 1);
    EXPECT_EQ(find.currentStart(), 11);

    find.setCaseSensitive(false);
    find.setRegex(true);
    // A run of digits is one match, so 42 and 7 make two.
    find.setQuery(QStringLiteral("\\d+"));
    EXPECT_EQ(find.matchCount(), 2);
    find.setQuery(QStringLiteral("(unfinished"));
    EXPECT_FALSE(find.hasResult()) << "an unfinished expression finds nothing";

    find.setQuery(QStringLiteral("missing"));
    EXPECT_FALSE(find.hasResult());
    EXPECT_EQ(find.counter(), "");
    EXPECT_FALSE(find.enter()) << "Enter without a result does nothing";
    // Without a result the current match is -1 and not 0, so it cannot be taken for the first one.
    EXPECT_EQ(find.current(), -1);
}

TEST(Find, OverlayRangesAndTheDocumentUntouched) {
    QTextDocument document;
    document.setPlainText(QStringLiteral("a-a-a\na"));
    FindController find;
    find.setDocument(&document);
    find.setActive(true);
    find.setQuery(QStringLiteral("a"));
    // The matches lie at 0, 2, 4 and 6, and the range from 2 to 5 takes in those at 2 and 4. They
    // are handed out as ranges to be drawn over the text; marking them with character formats in
    // the document would add steps to its undo history.
    const QVariantList visible = find.matchesIn(2, 5);
    ASSERT_EQ(visible.size(), 2);
    EXPECT_EQ(visible[0].toMap()["start"].toInt(), 2);
    EXPECT_FALSE(document.isUndoAvailable()) << "finding writes nothing";
    EXPECT_EQ(document.toPlainText(), "a-a-a\na");
}

// ---------------------------------------------------------------------------
// Document

TEST(Document, ReplacementIsOneUndoStepAndContentClearsTheHistory) {
    QTextDocument document;
    CodeDocument code;
    code.attach(&document);
    // With true the text counts as the caller's content and leaves an empty undo history. Without
    // it, as below, the replacement joins the history as a single step, so one undo brings back
    // the whole former text.
    code.replaceText(QStringLiteral("first\nsecond"), true);
    EXPECT_FALSE(code.canUndo()) << "the caller's content starts the history";
    code.replaceText(QStringLiteral("replaced"));
    EXPECT_TRUE(code.canUndo());
    code.undo();
    EXPECT_EQ(code.text(), "first\nsecond") << "one step";
    EXPECT_TRUE(code.canRedo());
}

TEST(Document, FileImportTakesOnlyUtf8) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.js");
    const QString bad = dir.filePath("bad.js");
    {
        // The inner scope closes both files, which writes out their buffered bytes before
        // importFile reads them.
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString::fromUtf8("const 名 = 1;").toUtf8());
        QFile g(bad);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(QByteArray("const a = '\xff\xfe';"));
    }
    QTextDocument document;
    CodeDocument code;
    code.attach(&document);
    code.replaceText(QStringLiteral("before"), true);
    // The bytes ff and fe never occur in UTF-8. A refused import has to leave both the text and
    // the undo history as they were, and a missing file ends in the same way.
    EXPECT_FALSE(code.importFile(bad));
    EXPECT_EQ(code.text(), "before");
    EXPECT_FALSE(code.canUndo());
    EXPECT_FALSE(code.importFile(dir.filePath("missing.js")));
    EXPECT_TRUE(code.importFile(good));
    EXPECT_EQ(code.text(), QString::fromUtf8("const 名 = 1;"));
    code.undo();
    EXPECT_EQ(code.text(), "before");
}

// Members are built from top to bottom and destroyed in reverse, so the network context is in
// place before the request service and outlives it, and the server goes first.
class ImportTest : public ::testing::Test {
  protected:
    Installed<NetworkContextStore> context_;
    Installed<Request> request_;
    HttpServer server_;
};

TEST_F(ImportTest, AddressImportReplacesTheTextAsOneStep) {
    server_.route("GET", "/script.js",
                  [](const auto&) { return Reply::text(200, "const main = (c) => c;"); });
    // In UTF-8 the byte e9 opens a sequence of three bytes, and the letter t cannot continue it,
    // so this body is not valid text although the request itself succeeds.
    server_.route("GET", "/latin1", [](const auto&) { return Reply::text(200, std::string("\xe9t\xe9")); });
    server_.route("GET", "/gone", [](const auto&) { return Reply::text(404, "no"); });
    QTextDocument document;
    CodeDocument code;
    code.attach(&document);
    code.replaceText(QStringLiteral("before"), true);
    const QString base = QString::fromStdString(server_.baseUrl());

    test::await(code.importUrl(base + "/script.js"));
    EXPECT_EQ(code.text(), "const main = (c) => c;");
    code.undo();
    EXPECT_EQ(code.text(), "before");

    // One answer arrives but is not UTF-8, the other is a 404. Both have to end in a failure of
    // the task with the text left alone, not in an empty or half-replaced document.
    for (const QString& failing : {base + "/latin1", base + "/gone"}) {
        EXPECT_FALSE(test::failureOf(code.importUrl(failing)).empty()) << failing.toStdString();
        EXPECT_EQ(code.text(), "before");
    }
    // The count is taken before the refused addresses are tried, so that it can be compared
    // afterwards.
    const auto seen = server_.requests().size();
    const QString local = QStringLiteral("file:///etc/hostname");
    EXPECT_FALSE(test::failureOf(code.importUrl(local)).empty());
    EXPECT_FALSE(test::failureOf(code.importUrl(QStringLiteral("ftp://127.0.0.1/x"))).empty());
    EXPECT_EQ(server_.requests().size(), seen) << "refused addresses make no request";
    EXPECT_EQ(code.text(), "before");
}

// ---------------------------------------------------------------------------
// Folding in a Qt Quick TextEdit, and the gutter

class QuickEditor : public ::testing::Test {
  protected:
    // Creates a bare TextEdit from inline QML, without a window. CodeDocument is given the
    // QQuickTextDocument, the wrapper through which a TextEdit hands out its QTextDocument. A
    // failed ASSERT in SetUp keeps the test body from running, so tests can use the pointers
    // without checking them.
    void SetUp() override {
        QQmlComponent component(&engine_);
        component.setData("import QtQuick\nTextEdit { width: 400; font.pixelSize: 14 }", QUrl());
        item_.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(item_) << component.errorString().toStdString();
        quickDocument_ = item_->property("textDocument").value<QQuickTextDocument*>();
        ASSERT_TRUE(quickDocument_);
        code_.setTextDocument(quickDocument_);
        code_.setLanguage(QStringLiteral("yaml"));
    }

    // Fetches the document's layout anew on each call, because replaceText can exchange it when
    // the number of lines crosses the limit.
    qreal topOf(int line) {
        QTextDocument* doc = quickDocument_->textDocument();
        return doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(line)).top();
    }
    // Whether the line shows: what the layouts and the gutter read.
    bool shows(int line) { return quickDocument_->textDocument()->findBlockByNumber(line).isVisible(); }

    // The order matters at the end of a test: code_ goes first, while the document still exists,
    // then the item, which owns quickDocument_, and last the engine that created the item.
    QQmlEngine engine_;
    std::unique_ptr<QQuickItem> item_;
    QQuickTextDocument* quickDocument_ = nullptr;
    CodeDocument code_;
};

// The text draws only what its scrolling viewport shows: both items are
// marked, in whichever order the two properties arrive.
TEST_F(QuickEditor, TheTextObservesItsViewport) {
    EXPECT_FALSE(item_->flags() & QQuickItem::ItemObservesViewport);
    // This viewport is destroyed at the end of the test body, before the fixture's code_ that was
    // given it. A CodeDocument therefore has to cope with a viewport that goes away first.
    QQuickItem viewport;
    code_.setViewport(&viewport);
    EXPECT_TRUE(viewport.flags() & QQuickItem::ItemIsViewport);
    EXPECT_TRUE(item_->flags() & QQuickItem::ItemObservesViewport);

    CodeDocument later;
    QQuickItem otherViewport;
    later.setViewport(&otherViewport);
    EXPECT_FALSE(otherViewport.flags() & QQuickItem::ItemIsViewport) << "nothing to observe it yet";
    later.setTextDocument(quickDocument_);
    EXPECT_TRUE(otherViewport.flags() & QQuickItem::ItemIsViewport);
}

// The same on a document laid out by Qt and on one laid out by LineLayout
// (filler lines after the mapping).
TEST_F(QuickEditor, FoldingAMappingHidesItsLinesAndTheGutterFollows) {
    for (int filler : {0, LineLayout::kMinimumLines + 10}) {
        SCOPED_TRACE(filler);
        // The blocks are 0 "a:", 1 "b", 2 "c:", 3 "d", 4 "e", 5 empty and 6 "f", with the filler
        // after them. Blocks 0 and 2 can be folded because deeper lines follow; 1 and 4 have none
        // below them. The fold of block 0 ends at 3, the last line deeper than it.
        QString text = QStringLiteral("a:\n  b: 1\n  c:\n    d: 2\ne: 3\n\nf: 4");
        for (int i = 0; i < filler; ++i) text += QStringLiteral("\ng%1: %1").arg(i);
        code_.replaceText(text, true);
        // The cast tells which of the two layouts is in charge; without this check both rounds
        // could run on the same one unnoticed.
        const bool large = qobject_cast<LineLayout*>(quickDocument_->textDocument()->documentLayout());
        EXPECT_EQ(large, filler > 0);
        EXPECT_TRUE(code_.canFold(0));
        EXPECT_TRUE(code_.canFold(2));
        EXPECT_FALSE(code_.canFold(1));
        EXPECT_FALSE(code_.canFold(4));
        EXPECT_EQ(code_.foldEnd(0), 3);

        // Places before folding. Hiding blocks 1 to 3 takes away lineE - lineB of height, so block
        // 4 moves to where block 1 was, and the last line of the text moves up by the same
        // distance.
        const qreal lineE = topOf(4);
        const qreal lineB = topOf(1);
        const qreal last = topOf(6 + filler);
        ASSERT_GT(lineE, lineB);
        code_.toggleFold(0);
        EXPECT_TRUE(code_.isFolded(0));
        for (int line : {1, 2, 3}) EXPECT_FALSE(shows(line)) << line;
        EXPECT_TRUE(shows(4));
        EXPECT_DOUBLE_EQ(topOf(4), lineB) << "the text layout closes the gap";
        EXPECT_DOUBLE_EQ(topOf(6 + filler), last - (lineE - lineB));
        EXPECT_EQ(code_.text(), text) << "folding never removes text";

        LineGutter gutter;
        gutter.setDocument(&code_);
        std::vector<int> shown;
        // The range is about ten lines high: lineE lies four lines down, and twice the three
        // folded lines come on top. Filler lines are left out, and adding 1 turns block numbers
        // into the line numbers a reader sees, which jump from 1 to 5 across the fold.
        for (const auto& line : gutter.visibleLines(0, lineE + 2 * (lineE - lineB)))
            if (line.block <= 6) shown.push_back(line.block + 1);
        EXPECT_EQ(shown, (std::vector<int>{1, 5, 6, 7}));

        // The second toggle has to restore each place exactly, including that of the last line.
        code_.toggleFold(0);
        shown.clear();
        for (const auto& line : gutter.visibleLines(0, lineE + 2 * (lineE - lineB)))
            if (line.block <= 6) shown.push_back(line.block + 1);
        EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
        EXPECT_DOUBLE_EQ(topOf(4), lineE);
        EXPECT_DOUBLE_EQ(topOf(6 + filler), last);
    }
}

// The text item's width: the widest line's in steps, so that typing leaves
// it (and the document's layout) alone until a line outgrows the step.
TEST(TextWidth, StepsUp) {
    // A width that is just a step stays on it, 256 for 256, while 256.5 goes on to 512, and 700
    // lies between 512 and 768. Zero and negative widths still give one step, so the text item
    // keeps a usable width.
    const std::vector<std::pair<qreal, qreal>> table = {{0, 256},     {1, 256},   {256, 256},
                                                        {256.5, 512}, {700, 768}, {-5, 256}};
    for (const auto& [width, stepped] : table)
        EXPECT_DOUBLE_EQ(CodeDocument::stepUp(width), stepped) << width;
}

TEST_F(QuickEditor, TheTextWidthFollowsTheWidestLineInSteps) {
    int changed = 0;
    QObject::connect(&code_, &CodeDocument::textWidthChanged, [&changed] { ++changed; });
    code_.replaceText(QStringLiteral("a: 1\nb: 2"), true);
    const qreal shortLine = code_.lineWidth();
    EXPECT_GT(shortLine, 0);
    EXPECT_DOUBLE_EQ(code_.textWidth(), CodeDocument::kTextWidthStep);

    // A QTextCursor edits the document directly, as typing does, and passes by the methods of
    // CodeDocument. The width thus has to follow the document's own changes.
    QTextCursor cursor(quickDocument_->textDocument());
    cursor.movePosition(QTextCursor::End);
    // The replacement above may have raised the signal already, so counting starts again here.
    changed = 0;
    cursor.insertText(QStringLiteral("c"));
    EXPECT_DOUBLE_EQ(code_.textWidth(), CodeDocument::kTextWidthStep) << "a short edit keeps the step";

    // The new line has 206 characters and outgrows the first step, so the width must change at
    // least once and end on the step that belongs to the widest line.
    cursor.insertText(QStringLiteral("\nlong: ") + QString(200, QLatin1Char('x')));
    EXPECT_GT(code_.lineWidth(), shortLine * 10);
    EXPECT_DOUBLE_EQ(code_.textWidth(), CodeDocument::stepUp(code_.lineWidth()));
    EXPECT_GE(code_.textWidth(), code_.lineWidth());
    EXPECT_GE(changed, 1);
}

TEST_F(QuickEditor, AnEditOpensTheFolds) {
    code_.replaceText(QStringLiteral("a:\n  b: 1\nc: 2"), true);
    code_.toggleFold(0);
    ASSERT_FALSE(shows(1));
    QTextCursor cursor(quickDocument_->textDocument());
    // A new cursor stands at position 0, so the edit falls in the first line of the folded
    // mapping, which is still shown. The fold opens all the same.
    cursor.insertText(QStringLiteral("x"));
    EXPECT_TRUE(shows(1));
    EXPECT_FALSE(code_.isFolded(0));
}

// ---------------------------------------------------------------------------
// Large documents: the line layout, highlighting in parts

// A YAML text of `lines` lines with block scalars that run across many
// lines (highlighting carries their state from line to line).
QString largeYaml(int lines, const QString& tag = QStringLiteral("x")) {
    // Each round adds seven lines: the rule, its name, port and script, two lines of scalar text
    // and "enabled". n is the number of the round's first line, which gives each rule a name of
    // its own; a different tag makes two texts differ in their rules.
    QStringList out;
    out.reserve(lines);
    while (out.size() < lines) {
        const int n = static_cast<int>(out.size());
        out << QStringLiteral("rule-%1-%2:").arg(tag).arg(n) << QStringLiteral("  name: \"proxy %1\"").arg(n)
            << QStringLiteral("  port: %1 # the port").arg(1000 + n) << QStringLiteral("  script: |")
            << QStringLiteral("    key: not a key %1").arg(n) << QStringLiteral("    - not a list")
            << QStringLiteral("  enabled: true");
    }
    // Cuts off what the last round added too much: 20000 lines take 2858 rounds, which make 20006
    // lines, and 6 of them go.
    out.erase(out.begin() + lines, out.end());
    return out.join(QLatin1Char('\n'));
}

// Every block's highlighted formats, as (start, length, colour, italic).
std::vector<std::vector<std::tuple<int, int, QRgb, bool>>> looks(QTextDocument& document) {
    std::vector<std::vector<std::tuple<int, int, QRgb, bool>>> all;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A line without any highlight gets an empty entry too, so the index is the block number
        // and two results can be compared as a whole.
        auto& line = all.emplace_back();
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            line.emplace_back(range.start, range.length, range.format.foreground().color().rgba(),
                              range.format.fontItalic());
    }
    return all;
}

// The yardstick for highlighting in parts: a fresh document without a CodeDocument, highlighted
// from top to bottom in one call.
std::vector<std::vector<std::tuple<int, int, QRgb, bool>>> referenceLooks(const QString& text) {
    QTextDocument document;
    document.setPlainText(text);
    std::unique_ptr<QSyntaxHighlighter> highlighter = makeHighlighter(QStringLiteral("yaml"), &document);
    highlighter->rehighlight();
    return looks(document);
}

// The editor as the page has it: a TextEdit in a Flickable, in a window,
// drawn for real.
class LargeEditor : public ::testing::Test {
  protected:
    void SetUp() override {
        // The type has to be registered before the component that imports its module is compiled.
        // The module name is the test's own.
        qmlRegisterType<TextViewport>("Brisel.Test.Editor", 1, 0, "TextViewport");
        QQmlComponent component(&engine_);
        component.setData(R"(
import QtQuick
import Brisel.Test.Editor
Window {
    width: 500; height: 400; visible: true
    Flickable {
        id: flick; objectName: "flick"; width: 500; height: 400; clip: true
        contentWidth: 2000; contentHeight: Math.max(edit.implicitHeight, height)
        TextViewport {
            objectName: "band"; view: flick; width: flick.contentWidth; height: flick.contentHeight
            TextEdit { id: edit; objectName: "edit"; width: 2000; topPadding: 4; bottomPadding: 24
                       wrapMode: TextEdit.NoWrap; textFormat: TextEdit.PlainText; font.pixelSize: 14 }
        }
    }
})",
                          QUrl());
        window_.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window_) << component.errorString().toStdString();
        flick_ = window_->findChild<QQuickItem*>(QStringLiteral("flick"));
        band_ = window_->findChild<TextViewport*>(QStringLiteral("band"));
        edit_ = window_->findChild<QQuickItem*>(QStringLiteral("edit"));
        ASSERT_TRUE(flick_ && band_ && edit_);
        code_.setLanguage(QStringLiteral("yaml"));
        code_.setTextDocument(edit_->property("textDocument").value<QQuickTextDocument*>());
        code_.setViewport(band_);
        // Taken only after setTextDocument, since before that code_ has no document to give.
        document_ = code_.document();
    }

    // Null while Qt's own layout is in charge, so tests also use it to see which layout they have.
    // It is asked for anew each time, because a replacement can exchange the layout object.
    LineLayout* layout() { return qobject_cast<LineLayout*>(document_->documentLayout()); }

    // grabWindow renders a frame before it returns, including the synchronisation in which the
    // text item takes up its lines. The tests can thus look at the result without waiting.
    void draw() { window_->grabWindow(); }

    // fraction 0 is the top and 1 the last full screen. The content height is read at each call,
    // because edits and folds change it; content lower than the view gives 0 and no negative
    // place.
    void scrollTo(qreal fraction) {
        const qreal max = std::max<qreal>(0, flick_->property("contentHeight").toReal() - flick_->height());
        flick_->setProperty("contentY", max * fraction);
        draw();
    }

    // Every shown block that the view shows has one line, laid out at its
    // place, found without asking the layout (which would lay it out).
    void expectShownBlocksShaped(const char* where) {
        // Works out where each shown line must be and compares the line's own layout with it. row
        // counts shown blocks only, since folded ones take no room, and all lines are equally
        // high, so the top of a line is margin + row * lineHeight.
        SCOPED_TRACE(where);
        ASSERT_TRUE(layout());
        const qreal lineHeight = layout()->lineHeight();
        const qreal margin = document_->documentMargin();
        // contentY is counted from the top of the content, while line places are counted inside
        // the document, which begins below the text item's top padding.
        const qreal top = flick_->property("contentY").toReal() - edit_->property("topPadding").toReal();
        const qreal bottom = top + flick_->height();
        int row = 0;
        int checked = 0;
        int shaped = 0;
        for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
            if (LineLayout::isShaped(block)) ++shaped;
            if (!block.isVisible()) continue;
            const qreal y = margin + row * lineHeight;
            ++row;
            // Lines wholly above or below the view are skipped; one that shows only in part is
            // still checked.
            if (y + lineHeight <= top || y >= bottom) continue;
            ++checked;
            ASSERT_TRUE(LineLayout::isShaped(block)) << "block " << block.blockNumber();
            EXPECT_EQ(block.layout()->lineCount(), 1) << block.blockNumber();
            EXPECT_DOUBLE_EQ(block.layout()->position().y(), y) << block.blockNumber();
        }
        // Without a lower bound the check would pass when it had found no line in view. One line
        // less than the view's height holds is allowed for the margin and the padding.
        EXPECT_GE(checked, static_cast<int>(flick_->height() / lineHeight) - 1);
        EXPECT_LT(shaped, document_->blockCount() / 4) << "only the lines around the view are laid out";
    }

    // Edits through a cursor, as keyboard input does, and then draws a frame, so that the lines
    // can be checked right after the call.
    void type(int position, const QString& text) {
        QTextCursor cursor(document_);
        cursor.setPosition(position);
        cursor.insertText(text);
        draw();
    }

    // Destroyed from bottom to top: code_ goes while the window still holds its document and its
    // viewport, and the engine goes last. The raw pointers belong to the window.
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
    QQuickItem* flick_ = nullptr;
    TextViewport* band_ = nullptr;
    QQuickItem* edit_ = nullptr;
    CodeDocument code_;
    QTextDocument* document_ = nullptr;
};

TEST_F(LargeEditor, ShownLinesAreLaidOutWhereverTheViewGoes) {
    const QString text = largeYaml(20000);
    code_.replaceText(text, true);
    ASSERT_TRUE(layout());
    EXPECT_EQ(document_->blockCount(), 20000);
    draw();
    expectShownBlocksShaped("top");
    scrollTo(0.5);
    expectShownBlocksShaped("middle");
    scrollTo(1);
    expectShownBlocksShaped("end");
    scrollTo(0.37);
    expectShownBlocksShaped("back up");

    // A fold above the view and one inside it.
    code_.toggleFold(0);
    const int inView = document_
                           ->findBlock(layout()->hitTest(
                               QPointF(0, flick_->property("contentY").toReal() + 40), Qt::FuzzyHit))
                           .blockNumber();
    int foldable = inView;
    while (!code_.canFold(foldable)) ++foldable;
    code_.toggleFold(foldable);
    EXPECT_FALSE(document_->findBlockByNumber(foldable + 1).isVisible());
    draw();
    expectShownBlocksShaped("after folding");
    code_.unfoldAll();
    draw();
    expectShownBlocksShaped("after unfolding");

    // The whole text replaced, the replacement undone and redone.
    const QString other = largeYaml(12000, QStringLiteral("y"));
    // Not marked as the caller's content, so that it can be undone. With 12000 lines in place of
    // 20000, and back again, the view and the layout have to follow a change of height in both
    // directions.
    code_.replaceText(other);
    draw();
    expectShownBlocksShaped("after a replacement");
    scrollTo(0.9);
    expectShownBlocksShaped("after a replacement, near the end");
    code_.undo();
    EXPECT_EQ(document_->blockCount(), 20000);
    draw();
    expectShownBlocksShaped("after undoing it");
    scrollTo(1);
    expectShownBlocksShaped("after undoing it, at the end");
    code_.redo();
    EXPECT_EQ(code_.text(), other);
    draw();
    expectShownBlocksShaped("after redoing it");

    // Typing at the end, the start and the middle, lines and characters.
    scrollTo(1);
    // characterCount() includes the closing separator of the last line, so the last place where a
    // cursor can stand is one less.
    type(document_->characterCount() - 1, QStringLiteral("\nlast: 1\nmore: 2"));
    expectShownBlocksShaped("typed at the end");
    scrollTo(0);
    type(0, QStringLiteral("first: 0\n"));
    // Position 3 lies in the line typed just before, which turns from "first: 0" into "firxst: 0".
    // The check for "firx" at the end of the test relies on it.
    type(3, QStringLiteral("x"));
    expectShownBlocksShaped("typed at the start");
    scrollTo(0.5);
    const int middle =
        layout()->hitTest(QPointF(0, flick_->property("contentY").toReal() + 100), Qt::FuzzyHit);
    type(middle, QStringLiteral("\n  inserted: 1\n"));
    QTextCursor cursor(document_);
    cursor.setPosition(middle);
    // The five characters taken out are the first ones of the text just inserted: a line break,
    // two spaces and "in". The deletion therefore also joins two lines.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 5);
    cursor.removeSelectedText();
    draw();
    expectShownBlocksShaped("typed in the middle");
    EXPECT_TRUE(code_.text().startsWith(QStringLiteral("firx")));
    EXPECT_TRUE(code_.text().endsWith(QStringLiteral("last: 1\nmore: 2")));
}

// Hits, caret rectangles and the gutter agree with the lines' places.
TEST_F(LargeEditor, HitsAndRectanglesFollowTheLines) {
    // The lines tried are the first two, one in the middle and the last, so that places far from
    // the view are covered, where no line has been drawn yet.
    code_.replaceText(largeYaml(8000), true);
    ASSERT_TRUE(layout());
    const qreal lineHeight = layout()->lineHeight();
    const qreal margin = document_->documentMargin();
    for (int line : {0, 1, 3999, 7999}) {
        const QTextBlock block = document_->findBlockByNumber(line);
        const QRectF rect = layout()->blockBoundingRect(block);
        EXPECT_DOUBLE_EQ(rect.top(), margin + line * lineHeight) << line;
        EXPECT_DOUBLE_EQ(rect.height(), lineHeight) << line;
        // One pixel right of the margin, at half the line's height, lies in front of the first
        // character, so the hit is the block's own position.
        EXPECT_EQ(layout()->hitTest(QPointF(margin + 1, rect.center().y()), Qt::FuzzyHit), block.position())
            << line;
        // 5000 pixels is right of the text in all these lines, and a fuzzy hit there gives the
        // line's end. length() counts the separator, so the place behind the last character is one
        // less.
        const int end = layout()->hitTest(QPointF(5000, rect.center().y()), Qt::FuzzyHit);
        EXPECT_EQ(end, block.position() + block.length() - 1) << line;
        QRectF caret;
        // positionToRectangle belongs to the QML TextEdit, whose C++ class is private to Qt, so it
        // is called by name. It answers in the item's coordinates, which is why the top padding is
        // added in the check below.
        QMetaObject::invokeMethod(edit_, "positionToRectangle", Q_RETURN_ARG(QRectF, caret),
                                  Q_ARG(int, block.position() + 2));
        EXPECT_NEAR(caret.top(), rect.top() + edit_->property("topPadding").toReal(), 0.5) << line;
        EXPECT_GT(caret.left(), 0) << line;
    }
    // Far below the text a fuzzy hit settles on the last line, at its start because x is 0, while
    // an exact hit finds nothing and gives -1.
    EXPECT_EQ(layout()->hitTest(QPointF(0, 1e7), Qt::FuzzyHit), document_->lastBlock().position());
    EXPECT_EQ(layout()->hitTest(QPointF(0, 1e7), Qt::ExactHit), -1);
    // Eight thousand lines of equal height plus the margin above and below them.
    EXPECT_NEAR(layout()->documentSize().height(), 8000 * lineHeight + 2 * margin, 0.01);
    EXPECT_GT(code_.lineWidth(), 0);
    EXPECT_GE(code_.textWidth(), code_.lineWidth());

    LineGutter gutter;
    gutter.setDocument(&code_);
    const auto lines = gutter.visibleLines(margin + 5000 * lineHeight, margin + 5010 * lineHeight - 1);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines.front().block, 5000);
}

// A large text is highlighted in parts on later turns, the shown lines
// first; the result is the one of a highlighting in one go, block scalars
// included, edits made meanwhile too.
TEST_F(LargeEditor, LargeTextsAreHighlightedInParts) {
    const QString text = largeYaml(30000);
    code_.replaceText(text, true);
    EXPECT_TRUE(code_.isHighlighting()) << "nothing is highlighted in the replacement's own turn";
    int done = 0;
    // Connected after the replacement, so done counts only what is finished on later turns.
    QObject::connect(&code_, &CodeDocument::highlighted, [&done] { ++done; });
    const auto highlighted = [&] {
        return test::waitFor([&] { return !code_.isHighlighting(); }, std::chrono::seconds(60));
    };
    scrollTo(0.6);
    // An edit while the parts are on their way (above the part reached).
    QTextCursor cursor(document_);
    cursor.setPosition(document_->findBlockByNumber(2).position());
    // The new line moves the lines after it down by one while parts are still to come, so the work
    // that is left has to follow the shift or it would end with wrong lines.
    cursor.insertText(QStringLiteral("  x: 1\n"));
    ASSERT_TRUE(highlighted());
    EXPECT_GE(done, 1);
    EXPECT_EQ(looks(*document_), referenceLooks(code_.text()));

    // Small changes are highlighted at once, state carried to the next lines.
    cursor.setPosition(document_->findBlockByNumber(100).position());
    // Block 100 is now the "name" line of a rule. The line put before it opens a scalar that takes
    // in the six indented lines left of that rule, so the new state must reach all of them and
    // stop at the next rule within the same call.
    cursor.insertText(QStringLiteral("opened: |\n"));
    EXPECT_FALSE(code_.isHighlighting());
    EXPECT_EQ(looks(*document_), referenceLooks(code_.text()));

    // Undoing a replacement brings back a text to highlight in parts.
    code_.replaceText(largeYaml(5000, QStringLiteral("z")));
    ASSERT_TRUE(highlighted());
    // The undo brings thousands of lines back in one step. Their highlighting is not stored in the
    // history and has to be made again, which the wait allows for.
    code_.undo();
    ASSERT_TRUE(highlighted());
    EXPECT_EQ(looks(*document_), referenceLooks(code_.text()));
}

// The caller's large text goes in by parts: the first screens at once, the
// rest on later turns, read whole meanwhile. Until it is all in there is no
// history and no folding; a search counts the whole text once it is in; an
// undoable replacement first brings in the rest, so that its undo gives back
// the whole text; a new caller's text drops what is left of the old one.
TEST_F(LargeEditor, TheCallersLargeTextGoesInByParts) {
    // Ten thousand lines more than kLoadAtOnce, so that the text goes in by parts.
    const int lines = CodeDocument::kLoadAtOnce + 10000;
    const QString text = largeYaml(lines);
    const auto loaded = [&] {
        return test::waitFor([&] { return !code_.isLoading(); }, std::chrono::seconds(60));
    };
    int loadingChanges = 0;
    QObject::connect(&code_, &CodeDocument::loadingChanged, [&] { ++loadingChanges; });
    code_.find()->setActive(true);
    // Set before there is any text, so the search has to follow the text as it comes in.
    code_.find()->setQuery(QStringLiteral("enabled"));

    code_.replaceText(text, true);
    EXPECT_TRUE(code_.isLoading());
    EXPECT_EQ(loadingChanges, 1);
    // Until loaded() the two sides differ: the document holds only the first kFirstPart lines,
    // while lineCount() and text() already answer for the whole text. Code that reads the document
    // directly sees just the part that is in.
    EXPECT_EQ(document_->blockCount(), CodeDocument::kFirstPart);
    EXPECT_EQ(code_.lineCount(), lines);
    EXPECT_EQ(code_.text(), text);
    EXPECT_FALSE(code_.canUndo());
    EXPECT_FALSE(code_.canFold(0));
    // Folding has to be refused here and not merely reported as impossible.
    code_.toggleFold(0);
    EXPECT_FALSE(code_.isFolded(0));
    ASSERT_TRUE(layout()) << "laid out for the whole text from the first part";
    draw();
    expectShownBlocksShaped("first part");

    ASSERT_TRUE(loaded());
    // One change when loading began and one when it ended; the parts in between raise none.
    EXPECT_EQ(loadingChanges, 2);
    EXPECT_EQ(document_->toPlainText(), text);
    EXPECT_EQ(code_.lineCount(), lines);
    EXPECT_FALSE(code_.canUndo());
    EXPECT_TRUE(code_.canFold(0));
    // "enabled" occurs once in each round of seven lines, in the last one. The integer division
    // therefore leaves out a final round that was cut short.
    EXPECT_EQ(code_.find()->matchCount(), lines / 7);
    ASSERT_TRUE(test::waitFor([&] { return !code_.isHighlighting(); }, std::chrono::seconds(60)));
    EXPECT_EQ(looks(*document_), referenceLooks(text));
    scrollTo(1);
    expectShownBlocksShaped("all in");
    QTextCursor cursor(document_);
    cursor.insertText(QStringLiteral("typed: 1\n"));
    EXPECT_TRUE(code_.canUndo());
    code_.undo();
    EXPECT_EQ(code_.text(), text);

    code_.replaceText(text, true);
    ASSERT_TRUE(code_.isLoading());
    // Comes while the former text is only partly in. The undo below has to give back all of it,
    // not just the lines that the document held at this moment.
    code_.replaceText(QStringLiteral("imported: 1"));
    EXPECT_FALSE(code_.isLoading());
    code_.undo();
    EXPECT_EQ(code_.text(), text) << "the undo gives back the whole text";

    code_.replaceText(text, true);
    ASSERT_TRUE(code_.isLoading());
    code_.replaceText(QStringLiteral("next: 1"), true);
    EXPECT_FALSE(code_.isLoading());
    // Gives parts of the old text that may still be queued the turns on which they would arrive.
    // Without them the check would come too early to notice one.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(document_->toPlainText(), QStringLiteral("next: 1")) << "nothing of the old text follows";
}

// Going under the cut-over gives the text back to Qt's layout, and over it
// to the line layout again.
TEST_F(LargeEditor, TheLayoutFollowsTheSizeOfTheText) {
    code_.replaceText(largeYaml(LineLayout::kMinimumLines + 1), true);
    EXPECT_TRUE(layout());
    draw();
    // Two lines are far below kMinimumLines, so Qt's layout takes over. The replacement can be
    // undone, and that undo brings the large text back across the same limit.
    code_.replaceText(QStringLiteral("a: 1\nb: 2"));
    EXPECT_FALSE(layout());
    // A frame is drawn after each exchange, so that the text item has to work with the new layout
    // and keep nothing from the one that is gone.
    draw();
    EXPECT_GT(document_->documentLayout()->blockBoundingRect(document_->lastBlock()).top(), 0);
    code_.undo();
    EXPECT_EQ(document_->blockCount(), LineLayout::kMinimumLines + 1);
    draw();
    code_.replaceText(largeYaml(LineLayout::kMinimumLines + 500), true);
    EXPECT_TRUE(layout());
    scrollTo(1);
    expectShownBlocksShaped("back to the line layout");
}

// The text draws a band of screens around the part shown while the view
// scrolls, so that scrolling inside the band draws nothing again; a jump and
// a view standing still draw only the part shown.
TEST_F(LargeEditor, TheTextDrawsABandAroundTheViewWhileItScrolls) {
    code_.replaceText(largeYaml(20000), true);
    ASSERT_TRUE(layout());
    draw();
    const qreal screen = flick_->height();
    // Turns a height in the content into a row, which equals the block number only while nothing
    // is folded. isShaped reads the block's state without laying it out, whereas asking the layout
    // for the line would change the answer.
    const auto shapedAt = [this](qreal y) {
        const int row = static_cast<int>((y - document_->documentMargin()) / layout()->lineHeight());
        return LineLayout::isShaped(document_->findBlockByNumber(row));
    };
    const auto contentY = [this] { return flick_->property("contentY").toReal(); };

    scrollTo(0.5);
    EXPECT_EQ(band_->clipRect(), QRectF(0, contentY(), flick_->width(), screen))
        << "outside a sync: the part shown";
    EXPECT_FALSE(shapedAt(contentY() + 2.5 * screen)) << "a jump draws only what it shows";

    // Forty pixels are a tenth of the view's height of 400, so this counts as scrolling on, unlike
    // the jump to the middle above. Lines two and a half screens away on both sides are then laid
    // out, those four and a half screens below not.
    flick_->setProperty("contentY", contentY() + 40);
    draw();
    EXPECT_TRUE(shapedAt(contentY() + 2.5 * screen)) << "a scroll draws the band below";
    EXPECT_TRUE(shapedAt(contentY() - 2.5 * screen)) << "and above";
    EXPECT_FALSE(shapedAt(contentY() + 4.5 * screen)) << "and no more";
    expectShownBlocksShaped("scrolled by a little");

    // Standing still while the window synchronises: the part shown.
    emit window_->beforeSynchronizing();
    EXPECT_EQ(band_->clipRect(), QRectF(0, contentY(), flick_->width(), screen));
    // The two signals are raised by hand here and have to come in pairs, as the window sends them.
    // Otherwise what follows would be treated as still being inside a synchronisation.
    emit window_->afterSynchronizing();

    // Scrolling on inside the band and out of it: the lines shown are there.
    for (int step = 0; step < 40; ++step) {
        // Forty steps of 60 pixels make 2400, six times the view's height, so the view leaves the
        // band drawn at first and needs new ones on the way.
        flick_->setProperty("contentY", contentY() + 60);
        draw();
    }
    expectShownBlocksShaped("scrolled on");
}

// While the window synchronises, the text item's walk asks for the place of
// every block from the first changed one, and asks again for a block just
// before it takes that block's lines: far from the view, a block asked once
// is only placed, and one asked twice in a row is laid out.
TEST_F(LargeEditor, ABlockTheWalkDrawsIsLaidOutWhereverItLies) {
    code_.replaceText(largeYaml(LineLayout::kMinimumLines + 3000), true);
    ASSERT_TRUE(layout());
    draw();
    // A thousand lines before the end, while the view stands at the top. The block after it serves
    // for the second part, so that the first stays untouched.
    const QTextBlock far = document_->findBlockByNumber(LineLayout::kMinimumLines + 2000);
    const QTextBlock next = far.next();
    ASSERT_FALSE(LineLayout::isShaped(far));
    emit window_->beforeSynchronizing();
    const QRectF placed = layout()->blockBoundingRect(far);
    EXPECT_FALSE(LineLayout::isShaped(far)) << "asked once, far away: placed only";
    EXPECT_DOUBLE_EQ(placed.top(), document_->documentMargin() + far.blockNumber() * layout()->lineHeight());
    // What counts is the same block being asked for twice in a row. The earlier question about the
    // other block must not count towards it.
    layout()->blockBoundingRect(next);
    layout()->blockBoundingRect(next);
    EXPECT_TRUE(LineLayout::isShaped(next)) << "asked twice in a row: drawn";
    EXPECT_DOUBLE_EQ(next.layout()->position().y(), placed.top() + layout()->lineHeight());
    emit window_->afterSynchronizing();
    // The same single question as before, now after the synchronisation has ended, which is the
    // only difference.
    layout()->blockBoundingRect(far);
    EXPECT_TRUE(LineLayout::isShaped(far)) << "outside the walk every block asked for is laid out";
}

// A view squeezed shut (a page laid out at no size, or closed to a line)
// leaves its text no visible part; the text item then draws every line, and
// every one it draws must have been laid out.
TEST_F(LargeEditor, AViewWithNoRoomStillDrawsLaidOutLines) {
    for (const auto& [side, room] : {std::pair<const char*, int>{"width", 500}, {"height", 400}}) {
        SCOPED_TRACE(side);
        // Width and height are taken away one at a time. The side gets its former size back at the
        // end of the round, as the next round and the check both need the view whole.
        flick_->setProperty(side, 0);
        code_.replaceText(largeYaml(LineLayout::kMinimumLines + 3000), true);
        ASSERT_TRUE(layout());
        draw();
        // An edit while there is no room as well, since the text item then takes up changed lines
        // and not a new text.
        type(document_->characterCount() - 1, QStringLiteral("\nlast: 1"));
        flick_->setProperty(side, room);
        scrollTo(0.5);
        expectShownBlocksShaped("given room again");
    }
}

// A document driver going away while its document stays reports nothing:
// its highlighter's last clean-up reaches no half-destroyed object.
TEST(Document, GoesQuietlyBeforeItsDocument) {
    // Declared outside the inner scope, so that it outlives the CodeDocument attached to it.
    QTextDocument document;
    int reported = 0;
    {
        CodeDocument code;
        code.attach(&document);
        code.setLanguage(QStringLiteral("yaml"));
        code.replaceText(QStringLiteral("a: 1\nb: |\n  text"), true);
        ASSERT_FALSE(document.firstBlock().layout()->formats().isEmpty());
        // Connected only after the text is in, so the counter catches nothing but signals raised
        // while code is being destroyed.
        QObject::connect(&code, &CodeDocument::textChanged, [&reported] { ++reported; });
        QObject::connect(&code, &CodeDocument::revisionChanged, [&reported] { ++reported; });
    }
    EXPECT_EQ(reported, 0);
    EXPECT_TRUE(document.firstBlock().layout()->formats().isEmpty()) << "the highlighting went with it";
    // An edit after the driver has gone: a connection left behind would now call into a destroyed
    // object.
    QTextCursor(&document).insertText(QStringLiteral("still fine "));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("still fine a: 1\nb: |\n  text"));
}

// ---------------------------------------------------------------------------
// The page's rules

struct PageFixture {
    // The page gets its document before the session, and once the session is set the caller's
    // content is in the document. Members are destroyed in reverse order, so the page goes before
    // the code, the session and the document it works with.
    explicit PageFixture(EditorSession::Options options) : session(std::move(options)) {
        code.attach(&document);
        page.setDocument(&code);
        page.setSession(&session);
    }
    QTextDocument document;
    CodeDocument code;
    EditorSession session;
    EditorPageState page;
};

// onSave keeps the pointer, so the list has to outlive the session. The tests declare it before
// the fixture for that reason.
EditorSession::Options editable(std::vector<std::pair<QString, QString>>* saves) {
    EditorSession::Options options;
    options.title = QStringLiteral("script");
    options.content = QStringLiteral("abc");
    options.languages = {Language::javaScript};
    options.allowImport = true;
    options.titleEditable = true;
    options.onSave = [saves](QString title, QString text) { saves->emplace_back(title, text); };
    return options;
}

TEST(Page, SaveFollowsTheTextAndTheTitle) {
    std::vector<std::pair<QString, QString>> saves;
    PageFixture f(editable(&saves));
    EXPECT_EQ(f.code.text(), "abc");
    EXPECT_FALSE(f.code.canUndo());
    EXPECT_EQ(f.code.language(), "javascript");
    EXPECT_FALSE(f.page.saveEnabled());

    QTextCursor cursor(&f.document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("d"));
    EXPECT_TRUE(f.page.saveEnabled());
    // The text is "abc" again although the undo history has grown, so Save goes by comparing the
    // text and not by the history.
    cursor.deletePreviousChar();
    EXPECT_FALSE(f.page.saveEnabled()) << "typing then deleting disables Save again";

    f.page.setTitle(QStringLiteral("renamed"));
    EXPECT_TRUE(f.page.saveEnabled()) << "a changed title alone enables Save";
    f.page.save();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], std::make_pair(QStringLiteral("renamed"), QStringLiteral("abc")));

    // The title has 25 characters, more than the limit, and is cut down to it.
    f.page.setTitle(QStringLiteral("0123456789012345678901234"));
    EXPECT_EQ(f.page.title().size(), EditorSession::kTitleLimit);
}

TEST(Page, ReadOnlyPagesOfferNoSavePasteCutOrImport) {
    EditorSession::Options options;
    options.title = QStringLiteral("preview");
    options.allowImport = true;  // ignored without a save
    // Without onSave the page is read-only, and without content the session counts as loading
    // until setContent is called.
    PageFixture f(std::move(options));
    EXPECT_TRUE(f.page.readOnly());
    EXPECT_TRUE(f.session.loading());
    EXPECT_FALSE(f.session.allowImport());
    QStringList keys;
    for (const QVariant& entry : f.page.menuEntries()) keys << entry.toMap()["key"].toString();
    EXPECT_EQ(keys, (QStringList{"search", "undo", "redo"}));

    // The content arrives later: it replaces the empty text, undo stays off.
    f.session.setContent(QStringLiteral("mixed-port: 7890"));
    EXPECT_FALSE(f.session.loading());
    EXPECT_EQ(f.code.text(), "mixed-port: 7890");
    EXPECT_FALSE(f.code.canUndo());
    // There is no callback to save through, so the call has to return without doing anything.
    f.page.save();
    EXPECT_FALSE(f.page.saveEnabled());
}

TEST(Page, MenuOffersImportAndFollowsTheHistory) {
    std::vector<std::pair<QString, QString>> saves;
    PageFixture f(editable(&saves));
    // Adds "-off" to the key of a disabled entry, so that one list shows the order as well as the
    // state of the entries.
    auto keysOf = [&] {
        QStringList keys;
        for (const QVariant& entry : f.page.menuEntries()) {
            const QVariantMap map = entry.toMap();
            keys << map["key"].toString() + (map["enabled"].toBool() ? "" : "-off");
        }
        return keys;
    };
    EXPECT_EQ(keysOf(), (QStringList{"search", "undo-off", "redo-off", "externalFetch"}));
    // This replacement is not the caller's content and can be undone, so undo becomes available;
    // redo needs an undone step first.
    f.code.replaceText(QStringLiteral("x"));
    EXPECT_EQ(keysOf(), (QStringList{"search", "undo", "redo-off", "externalFetch"}));
}

TEST(Page, ToolbarEntries) {
    struct Case {
        bool readOnly;
        int start, end, length;
        QStringList entries;
    };
    // The columns are read-only, selection start, selection end and text length. Paste needs only
    // an editable page, copy a selection, and cut both. selectAll appears for a selection that
    // leaves something out: 2 to 5 of 10 has it, 0 to 10 does not.
    const Case cases[] = {
        {false, 2, 2, 10, {"paste"}},
        {false, 2, 5, 10, {"copy", "paste", "cut", "selectAll"}},
        {false, 0, 10, 10, {"copy", "paste", "cut"}},
        {true, 2, 5, 10, {"copy", "selectAll"}},
        {true, 0, 10, 10, {"copy"}},
        {true, 3, 3, 10, {}},  // read-only, nothing selected: no toolbar
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditorPageState::toolbarEntriesFor(c.readOnly, c.start, c.end, c.length), c.entries)
            << c.readOnly << " " << c.start << "-" << c.end;
    }
}

TEST(Page, AddressFieldCheck) {
    // The messages come from the localization, which has to be in place for as long as the
    // validator is used.
    const Installed<Localization> localization;
    UrlFieldValidator value;
    value.setProperty("nameKey", QStringLiteral("value"));
    EXPECT_EQ(value.check(""), "Value cannot be empty");
    EXPECT_EQ(value.check("ftp://a.example/x"), "Value must be a url");
    // An empty message means that the address is accepted; a port and a plain http address are no
    // obstacle.
    EXPECT_EQ(value.check("http://127.0.0.1:8080/s.js"), "");
}

TEST(Page, FindPanelHeights) {
    // A closed panel takes no height even with the second flag set, the one that makes an open
    // panel 112 high instead of 60.
    EXPECT_EQ(EditorPageState::findPanelHeight(false, true), 0);
    EXPECT_EQ(EditorPageState::findPanelHeight(true, true), 112);
    EXPECT_EQ(EditorPageState::findPanelHeight(true, false), 60);
}

TEST(Page, LeavingAsksTheCaller) {
    std::vector<QString> asked;
    EditorSession::Options options;
    options.content = QStringLiteral("a");
    options.onSave = [](QString, QString) {};
    // The lambda is a coroutine, and what it captured lives in the lambda object, not in the task.
    // The session, which holds the options, therefore has to outlive the awaited call.
    options.onPop = [&asked](QString, QString text) -> QCoro::Task<bool> {
        asked.push_back(text);
        co_return text == "a";
    };
    EditorSession session(std::move(options));
    EXPECT_TRUE(test::await(session.mayLeave(QString(), QStringLiteral("a"))));
    EXPECT_FALSE(test::await(session.mayLeave(QString(), QStringLiteral("b"))));
    EXPECT_EQ(asked.size(), 2u);
    // Without onPop there is nobody to ask, so any text may leave.
    EditorSession plain(EditorSession::Options{});
    EXPECT_TRUE(test::await(plain.mayLeave(QString(), QStringLiteral("x")))) << "no question: always leaves";
}

}  // namespace
}  // namespace brisel
