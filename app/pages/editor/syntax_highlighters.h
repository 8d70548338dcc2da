#pragma once

// Syntax highlighting of the code editor for YAML, JSON and JavaScript, with
// the editor's light palette. Each highlighter works line by line; what spans
// lines (a YAML block scalar, a JavaScript block comment or template string)
// is carried in the block state.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <memory>
#include <utility>
#include <vector>

namespace brisel {

// The classes of highlighted text and their look.
struct EditorPalette {
    static constexpr QRgb text = 0xFF383A42;
    static constexpr QRgb background = 0xFFFAFAFA;
    static constexpr QRgb comment = 0xFFA0A1A7;  // italic
    static constexpr QRgb keyword = 0xFFA626A4;
    static constexpr QRgb name = 0xFFE45649;     // names, sections, mapping keys
    static constexpr QRgb literal = 0xFF0184BB;  // true, false, null
    static constexpr QRgb string = 0xFF50A14F;
    static constexpr QRgb number = 0xFF986801;  // also types and variables
    static constexpr QRgb symbol = 0xFF4078F2;  // symbols, links, meta

    static QTextCharFormat format(QRgb color, bool italic = false);
};

class CodeHighlighter : public QSyntaxHighlighter {
  public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

    // While held, the passes Qt starts by itself over the document (the one
    // it schedules when the highlighter joins a document that has text)
    // leave every line as it is; only `highlight` highlights. The driver of
    // a large document holds it and highlights in parts.
    void setHeld(bool held) { held_ = held; }
    bool isHeld() const { return held_; }
    // Highlights `block`, and the lines after it while their state changes.
    void highlight(const QTextBlock& block);

  protected:
    void highlightBlock(const QString& text) final;
    virtual void highlightLine(const QString& text) = 0;
    void paint(int start, int length, QRgb color, bool italic = false);

  private:
    std::vector<std::pair<quint64, QTextCharFormat>> formats_;
    bool held_ = false;
};

// Keys, scalars, quoted strings, numbers, literals, anchors, aliases, tags,
// comments, document markers and block scalars (`|`, `>`) whose lines run
// while they are indented deeper than the line that opened them.
class YamlHighlighter : public CodeHighlighter {
  public:
    using CodeHighlighter::CodeHighlighter;

  protected:
    void highlightLine(const QString& text) override;
};

// Member names, strings, numbers, literals and punctuation.
class JsonHighlighter : public CodeHighlighter {
  public:
    using CodeHighlighter::CodeHighlighter;

  protected:
    void highlightLine(const QString& text) override;
};

// Keywords, literals, numbers, strings, template strings and block comments
// across lines, line comments, regular-expression literals and called names.
class JavaScriptHighlighter : public CodeHighlighter {
  public:
    using CodeHighlighter::CodeHighlighter;

  protected:
    void highlightLine(const QString& text) override;
};

// A highlighter of `mode` ("yaml", "javascript", "json") over `document`;
// none for an unknown mode.
std::unique_ptr<CodeHighlighter> makeHighlighter(const QString& mode, QTextDocument* document);

}  // namespace brisel
