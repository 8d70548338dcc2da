/*
 * Colours YAML, JSON and JavaScript in a text document one line at a time, with Qt's syntax
 * highlighter as the driver. Qt hands a line to highlightBlock, which either puts back the formats
 * the line already has or lets the language's highlightLine scan it from left to right and call
 * paint for each span. What must carry over to the next line, such as an open block scalar, block
 * comment or template, travels only in the block state: YAML and JavaScript read the previous
 * block's state first and set their own before they return. JSON keeps no state. makeHighlighter
 * picks the class by mode name.
 */
#include "app/pages/editor/syntax_highlighters.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace brisel {

namespace {

// YAML block states at and above this carry a block scalar whose opening
// line had the indent (state - kYamlBlockScalar).
constexpr int kYamlBlockScalar = 16;
// JavaScript block states.
constexpr int kJsBlockComment = 1;
// The line ended inside a template string, so the next one starts as template text. State 0 means
// that nothing is open.
constexpr int kJsTemplate = 2;

// Counts leading spaces only; a tab ends the indent. A line of nothing but spaces gives its full
// length.
int indentOf(const QString& text) {
    int i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' ')) ++i;
    return i;
}

// An empty line counts as blank, which keeps a YAML block scalar going across empty lines.
bool isBlank(const QString& text) {
    for (QChar c : text) {
        if (!c.isSpace()) return false;
    }
    return true;
}

// Only a scalar starting like a number goes to the pattern.
bool mayBeNumber(QStringView word) {
    // front() needs a non-empty view, and the YAML scan can produce an empty word.
    if (word.isEmpty()) return false;
    const QChar c = word.front();
    return c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.');
}

// Compiled once and shared by later calls. The pattern is anchored at both ends, so the whole
// scalar has to be a number: 0x1F, 1_000, 1.5e-3 and .inf match, while 1.2.3 and 12px do not.
const QRegularExpression& numberPattern() {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^[-+]?(0x[0-9a-fA-F_]+|0o[0-7_]+|0b[01_]+|(\d[\d_]*(\.\d*)?|\.\d+)([eE][-+]?\d+)?n?|\.inf|\.Inf|\.INF|\.nan|\.NaN|\.NAN)$)"));
    return pattern;
}

bool isYamlLiteral(QStringView word) {
    // The longest literal has five letters, so longer words are turned away before toString()
    // allocates a string for the lookup. Raise the limit when adding a longer word.
    if (word.isEmpty() || word.size() > 5) return false;
    static const QSet<QString> literals = {
        QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("True"), QStringLiteral("False"),
        QStringLiteral("TRUE"), QStringLiteral("FALSE"), QStringLiteral("null"), QStringLiteral("Null"),
        QStringLiteral("NULL"), QStringLiteral("~"),     QStringLiteral("yes"),  QStringLiteral("no"),
        QStringLiteral("on"),   QStringLiteral("off"),   QStringLiteral("Yes"),  QStringLiteral("No"),
        QStringLiteral("On"),   QStringLiteral("Off"),
    };
    return literals.contains(word.toString());
}

// The end of a quoted scalar or string starting at `start` (the index after
// the closing quote, or the line's end when it is not closed).
int quotedEnd(const QString& text, int start, bool backslashEscapes) {
    // The character at `start` decides which quote closes, so the other kind may stand inside
    // freely. The caller must pass the index of an existing character.
    const QChar quote = text.at(start);
    int i = start + 1;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (backslashEscapes && c == QLatin1Char('\\')) {
            // Skips the escaped character, so \" does not close the string. After a backslash at
            // the line's end this steps past the text, which ends the loop, and the return below
            // still gives the text's size.
            i += 2;
            continue;
        }
        if (c == quote) {
            // YAML's single-quoted scalars double the quote to escape it.
            if (!backslashEscapes && i + 1 < text.size() && text.at(i + 1) == quote) {
                // A doubled quote is content. In 'it''s' the quotes at 3 and 4 are skipped
                // together, the one at 6 closes, and the result is 7.
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return static_cast<int>(text.size());
}

// The line's end counts as a space, so "key:" and a lone "-" are recognised with nothing after
// them. The size test comes first because callers pass i + 1 without checking it.
bool isSpaceAt(const QString& text, int i) { return i >= text.size() || text.at(i).isSpace(); }

}  // namespace

QTextCharFormat EditorPalette::format(QRgb color, bool italic) {
    QTextCharFormat format;
    // fromRgba keeps the alpha of the colour; building a QColor straight from a QRgb would drop
    // it.
    format.setForeground(QColor::fromRgba(color));
    if (italic) format.setFontItalic(true);
    return format;
}

// Parses one block afresh even while the others are held. The flag has to be down during
// rehighlightBlock, because that calls highlightBlock before it returns; if the block's state
// changes, Qt goes on to the following blocks in the same call and they are parsed too. The
// earlier value is put back, so this works whether or not highlighting was held.
void CodeHighlighter::highlight(const QTextBlock& block) {
    const bool held = held_;
    held_ = false;
    rehighlightBlock(block);
    held_ = held;
}

// Qt starts every pass over a block with empty formats and applies what was set by the end, so a
// held line must set its old formats again or it would lose its colours. The block state is left
// alone, which gives Qt no reason to move on to the next line.
void CodeHighlighter::highlightBlock(const QString& text) {
    if (!held_) {
        highlightLine(text);
        return;
    }
    // The line's formats again: nothing changes.
    for (const QTextLayout::FormatRange& range : currentBlock().layout()->formats())
        setFormat(range.start, range.length, range.format);
}

// Callers may pass an empty span, which does nothing. Otherwise the format is looked up by colour
// and slant, and created on first use.
void CodeHighlighter::paint(int start, int length, QRgb color, bool italic) {
    if (length <= 0) return;
    // One shared format per class: the highlighter compares a line's formats
    // character by character, and shared ones compare by identity.
    const quint64 key = (static_cast<quint64>(color) << 1) | (italic ? 1 : 0);
    // The key is the 32-bit colour shifted up by one with the italic flag in the lowest bit, hence
    // 64 bits. A plain search will do, as there is one entry for each colour and slant in use.
    for (const auto& [k, format] : formats_) {
        if (k == key) {
            setFormat(start, length, format);
            return;
        }
    }
    formats_.emplace_back(key, EditorPalette::format(color, italic));
    setFormat(start, length, formats_.back().second);
}

// ---------------------------------------------------------------------------
// YAML

void YamlHighlighter::highlightLine(const QString& text) {
    // A line is read in a fixed order: the rest of a block scalar, document marker or directive,
    // sequence dashes, a key, then the value. Each step moves `i` past what it took, and the next
    // starts there.
    const int size = static_cast<int>(text.size());
    const int previous = previousBlockState();
    const int indent = indentOf(text);
    if (previous >= kYamlBlockScalar) {
        // Undoes the sum stored when the scalar was opened. After "  key: |" the state is 16 + 2 =
        // 18, so blank lines and lines indented by more than 2 belong to the scalar; a line
        // indented by 2 ends it and is parsed as usual.
        const int parentIndent = previous - kYamlBlockScalar;
        if (isBlank(text) || indent > parentIndent) {
            paint(0, size, EditorPalette::string);
            // Passes the opening line's indent on unchanged, whatever the indent of this line, so
            // later lines are measured against the same parent.
            setCurrentBlockState(previous);
            return;
        }
    }
    // A block keeps its old state until a new one is set, so this must run before any of the
    // returns below. Without it, a line that no longer opens a scalar would still mark the next
    // lines as strings.
    setCurrentBlockState(0);

    int i = indent;
    auto skipSpaces = [&] {
        while (i < size && text.at(i).isSpace()) ++i;
    };

    // Document markers and directives.
    if ((text.startsWith(QLatin1String("---")) || text.startsWith(QLatin1String("..."))) &&
        isSpaceAt(text, 3)) {
        // The space test at index 3 keeps "----" from passing as a marker. Scanning goes on after
        // the marker, so in "--- a: 1" the key is still found.
        paint(0, 3, EditorPalette::symbol);
        i = 3;
        skipSpaces();
    } else if (text.startsWith(QLatin1Char('%'))) {
        paint(0, size, EditorPalette::symbol);
        return;
    }

    // Sequence entries.
    while (i < size && text.at(i) == QLatin1Char('-') && isSpaceAt(text, i + 1)) {
        // Runs once per dash, so "- - a" gets both painted. The "-" of "-1" has no space after it
        // and is left for the number.
        paint(i, 1, EditorPalette::symbol);
        ++i;
        skipSpaces();
    }

    // A mapping key: quoted or plain, followed by ":" and a space or the end.
    if (i < size && text.at(i) != QLatin1Char('#') && text.at(i) != QLatin1Char('[') &&
        text.at(i) != QLatin1Char('{')) {
        // `colon` stays -1 when the line has no key. Then `i` does not move and the value loop
        // reads the same text.
        int keyEnd = -1;
        int colon = -1;
        if (text.at(i) == QLatin1Char('"') || text.at(i) == QLatin1Char('\'')) {
            // Double quotes take backslash escapes and single quotes take doubling, so the quote
            // character itself picks the mode.
            keyEnd = quotedEnd(text, i, text.at(i) == QLatin1Char('"'));
            int j = keyEnd;
            while (j < size && text.at(j) == QLatin1Char(' ')) ++j;
            if (j < size && text.at(j) == QLatin1Char(':') && isSpaceAt(text, j + 1)) colon = j;
        } else {
            for (int j = i; j < size; ++j) {
                const QChar c = text.at(j);
                // A comment ends the search, so the colon in "a # b: c" does not make a key.
                if (c == QLatin1Char('#') && j > i && text.at(j - 1).isSpace()) break;
                // Only a colon with a space or the line's end after it separates key and value. In
                // "a:b: 1" the colon at 1 is passed over and the one at 3 ends the key "a:b".
                if (c == QLatin1Char(':') && isSpaceAt(text, j + 1)) {
                    colon = j;
                    keyEnd = j;
                    while (keyEnd > i && text.at(keyEnd - 1).isSpace()) --keyEnd;
                    break;
                }
            }
        }
        if (colon >= 0) {
            paint(i, keyEnd - i, EditorPalette::name);
            i = colon + 1;
        }
    }

    // The value: scalars, flow collections, anchors, aliases, tags, comments.
    int flowDepth = 0;
    // True until a scalar has been read. Anchors and tags leave it set, so the "|" in "key: !!str
    // |" still opens a block scalar, while a "|" after a scalar does not.
    bool atValueStart = true;
    while (i < size) {
        skipSpaces();
        if (i >= size) break;
        const QChar c = text.at(i);
        // A "#" inside a word, as in a#b, is part of the scalar and not a comment.
        if (c == QLatin1Char('#') && (i == 0 || text.at(i - 1).isSpace())) {
            paint(i, size - i, EditorPalette::comment, true);
            break;
        }
        if (c == QLatin1Char('&') || c == QLatin1Char('*') || c == QLatin1Char('!')) {
            int j = i + 1;
            while (j < size && !text.at(j).isSpace() && text.at(j) != QLatin1Char(',')) ++j;
            paint(i, j - i, EditorPalette::number);
            i = j;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = quotedEnd(text, i, c == QLatin1Char('"'));
            paint(i, end - i, EditorPalette::string);
            i = end;
            atValueStart = false;
            continue;
        }
        if (atValueStart && flowDepth == 0 && (c == QLatin1Char('|') || c == QLatin1Char('>'))) {
            // Takes the header's optional digits and the + or - sign, as in "|2-".
            int j = i + 1;
            while (j < size && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-') ||
                                text.at(j).isDigit())) {
                ++j;
            }
            int k = j;
            while (k < size && text.at(k).isSpace()) ++k;
            // Only the line's end or a comment may follow the header. With other text after it,
            // the character falls through and is read as part of a plain scalar.
            if (k >= size || text.at(k) == QLatin1Char('#')) {
                paint(i, j - i, EditorPalette::symbol);
                if (k < size) paint(k, size - k, EditorPalette::comment, true);
                // Stores the indent of the whole line, not the column of the key or of the "|";
                // the check at the top of this method compares later lines with it.
                setCurrentBlockState(kYamlBlockScalar + indent);
                return;
            }
        }
        if (c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++flowDepth;
            paint(i, 1, EditorPalette::symbol);
            ++i;
            continue;
        }
        if (c == QLatin1Char(']') || c == QLatin1Char('}') || c == QLatin1Char(',')) {
            // The depth stops at zero, so a stray closing bracket cannot make later brackets count
            // wrongly.
            if (c != QLatin1Char(',') && flowDepth > 0) --flowDepth;
            paint(i, 1, EditorPalette::symbol);
            ++i;
            continue;
        }
        // A plain scalar: up to a comment, or a flow indicator inside a flow
        // collection.
        int j = i;
        while (j < size) {
            const QChar d = text.at(j);
            // j - 1 is a valid index here: a "#" at the start of the line was already taken as a
            // comment above.
            if (d == QLatin1Char('#') && text.at(j - 1).isSpace()) break;
            if (flowDepth > 0 && (d == QLatin1Char(',') || d == QLatin1Char(']') || d == QLatin1Char('}')))
                break;
            // Inside a flow collection a colon followed by a space ends a key. In "{a: 1}" the
            // scan stops at the colon, "a" is painted as a name, and the next round reads "1" up
            // to the brace.
            if (flowDepth > 0 && d == QLatin1Char(':') && isSpaceAt(text, j + 1)) break;
            ++j;
        }
        // Leaves out the spaces before a comment, so "true  # note" is compared as "true".
        int end = j;
        while (end > i && text.at(end - 1).isSpace()) --end;
        const QStringView word = QStringView(text).mid(i, end - i);
        // After a quoted key in a flow collection the scan starts on the colon itself. The word is
        // then empty, paint ignores it, and moving past the colon keeps the loop going forward.
        if (flowDepth > 0 && j < size && text.at(j) == QLatin1Char(':')) {
            paint(i, end - i, EditorPalette::name);
            i = j + 1;
            continue;
        }
        // The whole scalar is compared, so "true story" is no literal. Scalars that are neither
        // literal nor number keep the editor's own colour.
        if (isYamlLiteral(word)) {
            paint(i, end - i, EditorPalette::literal);
        } else if (mayBeNumber(word) && numberPattern().match(word.toString()).hasMatch()) {
            paint(i, end - i, EditorPalette::number);
        }
        atValueStart = false;
        i = j;
    }
}

// ---------------------------------------------------------------------------
// JSON

void JsonHighlighter::highlightLine(const QString& text) {
    // Each line is read on its own: a string not closed on its line is painted to the end and does
    // not reach into the next.
    const int size = static_cast<int>(text.size());
    int i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('"')) {
            const int end = quotedEnd(text, i, true);
            // Whether a string is a key shows only after it, so the scan looks ahead over spaces
            // for a colon. The colon has to stand on the same line.
            int j = end;
            while (j < size && text.at(j).isSpace()) ++j;
            const bool isKey = j < size && text.at(j) == QLatin1Char(':');
            paint(i, end - i, isKey ? EditorPalette::name : EditorPalette::string);
            i = end;
            continue;
        }
        if (c == QLatin1Char('-') || c.isDigit()) {
            int j = i + 1;
            // Takes every character a number may hold without checking their order; -1.5e+3
            // becomes one span.
            while (j < size && (text.at(j).isDigit() || text.at(j) == QLatin1Char('.') ||
                                text.at(j) == QLatin1Char('e') || text.at(j) == QLatin1Char('E') ||
                                text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-'))) {
                ++j;
            }
            paint(i, j - i, EditorPalette::number);
            i = j;
            continue;
        }
        if (c.isLetter()) {
            // Reads the whole run of letters before comparing, so "nullable" is not painted for
            // its first four.
            int j = i;
            while (j < size && text.at(j).isLetter()) ++j;
            const QStringView word = QStringView(text).mid(i, j - i);
            if (word == QLatin1String("true") || word == QLatin1String("false") ||
                word == QLatin1String("null")) {
                paint(i, j - i, EditorPalette::literal);
            }
            i = j;
            continue;
        }
        // Standard JSON has no comments; a "//" outside a string is painted as one to the line's
        // end.
        if (c == QLatin1Char('/') && i + 1 < size && text.at(i + 1) == QLatin1Char('/')) {
            paint(i, size - i, EditorPalette::comment, true);
            return;
        }
        // Brackets, commas and colons stay unpainted, and so do characters not known here.
        ++i;
    }
}

// ---------------------------------------------------------------------------
// JavaScript

namespace {

bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$'); }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

const QSet<QString>& jsKeywords() {
    // Built once, on the first call. Words such as get, set and of are keywords only in some
    // places in JavaScript, but are painted wherever they stand, except right after a dot.
    static const QSet<QString> words = {
        QStringLiteral("async"),      QStringLiteral("await"),    QStringLiteral("break"),
        QStringLiteral("case"),       QStringLiteral("catch"),    QStringLiteral("class"),
        QStringLiteral("const"),      QStringLiteral("continue"), QStringLiteral("debugger"),
        QStringLiteral("default"),    QStringLiteral("delete"),   QStringLiteral("do"),
        QStringLiteral("else"),       QStringLiteral("export"),   QStringLiteral("extends"),
        QStringLiteral("finally"),    QStringLiteral("for"),      QStringLiteral("function"),
        QStringLiteral("if"),         QStringLiteral("import"),   QStringLiteral("in"),
        QStringLiteral("instanceof"), QStringLiteral("let"),      QStringLiteral("new"),
        QStringLiteral("of"),         QStringLiteral("return"),   QStringLiteral("static"),
        QStringLiteral("super"),      QStringLiteral("switch"),   QStringLiteral("this"),
        QStringLiteral("throw"),      QStringLiteral("try"),      QStringLiteral("typeof"),
        QStringLiteral("var"),        QStringLiteral("void"),     QStringLiteral("while"),
        QStringLiteral("with"),       QStringLiteral("yield"),    QStringLiteral("get"),
        QStringLiteral("set"),
    };
    return words;
}

const QSet<QString>& jsLiterals() {
    static const QSet<QString> words = {QStringLiteral("true"), QStringLiteral("false"),
                                        QStringLiteral("null"), QStringLiteral("undefined"),
                                        QStringLiteral("NaN"),  QStringLiteral("Infinity")};
    return words;
}

// Keywords after which a "/" starts a regular expression.
const QSet<QString>& jsRegexPrefixWords() {
    static const QSet<QString> words = {
        QStringLiteral("return"), QStringLiteral("typeof"), QStringLiteral("case"),   QStringLiteral("in"),
        QStringLiteral("of"),     QStringLiteral("new"),    QStringLiteral("delete"), QStringLiteral("void"),
        QStringLiteral("throw"),  QStringLiteral("yield"),  QStringLiteral("await"),  QStringLiteral("else"),
        QStringLiteral("do")};
    return words;
}

}  // namespace

// First finishes what the previous line left open, a block comment or a template, then reads
// tokens until the line ends. Every branch that reads a token also updates regexAllowed, since the
// meaning of a later "/" depends on it; comments and spaces leave it as it was.
void JavaScriptHighlighter::highlightLine(const QString& text) {
    const int size = static_cast<int>(text.size());
    int state = previousBlockState();
    // Qt reports -1 when there is no previous block or it was never given a state.
    if (state < 0) state = 0;
    int i = 0;
    // Whether a "/" here would start a regular expression: after an operator,
    // an opening bracket, certain keywords or at the start.
    bool regexAllowed = true;

    // Scans template text from `i`; returns true when the template ended.
    auto scanTemplate = [&]() -> bool {
        // Start of the template text not painted yet; it moves on after each substitution.
        int start = i;
        while (i < size) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\\')) {
                i += 2;
                continue;
            }
            if (c == QLatin1Char('`')) {
                ++i;
                paint(start, i - start, EditorPalette::string);
                return true;
            }
            if (c == QLatin1Char('$') && i + 1 < size && text.at(i + 1) == QLatin1Char('{')) {
                // Paints the text before the substitution, then only its "${" and "}"; the code
                // between them stays plain. In `a${b}c` the string spans are the opening backtick,
                // "a" and "c" with the closing backtick.
                paint(start, i - start, EditorPalette::string);
                // The substitution, to its closing brace on this line.
                int depth = 0;
                int j = i + 2;
                for (; j < size; ++j) {
                    // Counts braces inside the substitution, so the object in ${ {a: 1}.a } does
                    // not close it early.
                    if (text.at(j) == QLatin1Char('{')) ++depth;
                    if (text.at(j) == QLatin1Char('}')) {
                        if (depth == 0) break;
                        --depth;
                    }
                }
                paint(i, 2, EditorPalette::symbol);
                if (j < size) paint(j, 1, EditorPalette::symbol);
                // `j` equals the size when no closing brace was found, hence the bound.
                i = std::min(size, j + 1);
                start = i;
                continue;
            }
            ++i;
        }
        paint(start, size - start, EditorPalette::string);
        return false;
    };

    if (state == kJsBlockComment) {
        const int end = static_cast<int>(text.indexOf(QLatin1String("*/")));
        if (end < 0) {
            paint(0, size, EditorPalette::comment, true);
            setCurrentBlockState(kJsBlockComment);
            return;
        }
        paint(0, end + 2, EditorPalette::comment, true);
        i = end + 2;
    } else if (state == kJsTemplate) {
        if (!scanTemplate()) {
            setCurrentBlockState(kJsTemplate);
            return;
        }
        // A finished template is a value, so a "/" after it divides.
        regexAllowed = false;
    }
    // Reached only when nothing is open any more. The block would otherwise keep the state of an
    // earlier pass, and the following lines would stay coloured as comment or template.
    setCurrentBlockState(0);

    while (i < size) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Both comment tests have to come before the regular expression test, which would take the
        // first slash as an opening one.
        if (c == QLatin1Char('/') && i + 1 < size && text.at(i + 1) == QLatin1Char('/')) {
            paint(i, size - i, EditorPalette::comment, true);
            return;
        }
        if (c == QLatin1Char('/') && i + 1 < size && text.at(i + 1) == QLatin1Char('*')) {
            const int end = static_cast<int>(text.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0) {
                paint(i, size - i, EditorPalette::comment, true);
                setCurrentBlockState(kJsBlockComment);
                return;
            }
            paint(i, end + 2 - i, EditorPalette::comment, true);
            i = end + 2;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = quotedEnd(text, i, true);
            paint(i, end - i, EditorPalette::string);
            i = end;
            regexAllowed = false;
            continue;
        }
        if (c == QLatin1Char('`')) {
            // Steps over the opening backtick first, because scanTemplate would take it for the
            // closing one. That is also why it is painted separately.
            ++i;
            const int start = i - 1;
            paint(start, 1, EditorPalette::string);
            if (!scanTemplate()) {
                setCurrentBlockState(kJsTemplate);
                return;
            }
            regexAllowed = false;
            continue;
        }
        if (c == QLatin1Char('/') && regexAllowed) {
            int j = i + 1;
            // Inside a character class a "/" does not end the expression: /[/]/g is one span of
            // six characters, flags included.
            bool inClass = false;
            bool closed = false;
            while (j < size) {
                const QChar d = text.at(j);
                if (d == QLatin1Char('\\')) {
                    j += 2;
                    continue;
                }
                if (d == QLatin1Char('[')) inClass = true;
                if (d == QLatin1Char(']')) inClass = false;
                if (d == QLatin1Char('/') && !inClass) {
                    closed = true;
                    ++j;
                    break;
                }
                ++j;
            }
            // With no closing slash on the line the "/" is treated as an operator. `j` is dropped
            // and the scan goes on just after the slash.
            if (closed) {
                while (j < size && text.at(j).isLetter()) ++j;
                paint(i, j - i, EditorPalette::string);
                i = j;
                regexAllowed = false;
                continue;
            }
        }
        if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < size && text.at(i + 1).isDigit())) {
            int j = i + 1;
            // A loose scan that also covers 0xFF, 10n and 1_000. A sign belongs to the number only
            // right after an e, so 1e+5 is one span and 1+2 is two.
            while (j < size &&
                   (text.at(j).isLetterOrNumber() || text.at(j) == QLatin1Char('.') ||
                    text.at(j) == QLatin1Char('_') ||
                    ((text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')) &&
                     (text.at(j - 1) == QLatin1Char('e') || text.at(j - 1) == QLatin1Char('E'))))) {
                ++j;
            }
            paint(i, j - i, EditorPalette::number);
            i = j;
            regexAllowed = false;
            continue;
        }
        if (isIdentStart(c)) {
            int j = i + 1;
            while (j < size && isIdentPart(text.at(j))) ++j;
            const QString word = text.mid(i, j - i);
            // A name right after a dot is a property, so `default` in obj.default is not painted
            // as a keyword.
            const bool member = i > 0 && text.at(i - 1) == QLatin1Char('.');
            if (!member && jsKeywords().contains(word)) {
                paint(i, j - i, EditorPalette::keyword);
                // After `return` a "/" opens an expression, but after `this` it divides, so being
                // a keyword is not enough.
                regexAllowed = jsRegexPrefixWords().contains(word);
            } else if (!member && jsLiterals().contains(word)) {
                paint(i, j - i, EditorPalette::literal);
                regexAllowed = false;
            } else {
                // A name followed by "(", with or without spaces between, is painted as a call;
                // this holds for members such as list.map( too.
                int k = j;
                while (k < size && text.at(k) == QLatin1Char(' ')) ++k;
                if (k < size && text.at(k) == QLatin1Char('(')) paint(i, j - i, EditorPalette::symbol);
                regexAllowed = false;
            }
            i = j;
            continue;
        }
        // Punctuation and operators.
        regexAllowed = !(c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'));
        // The flag set above holds for the next token: in (a + b) / 2 the slash follows a closing
        // bracket and divides, while in x = /a/ it follows an operator and opens an expression.
        ++i;
    }
}

// ---------------------------------------------------------------------------

std::unique_ptr<CodeHighlighter> makeHighlighter(const QString& mode, QTextDocument* document) {
    // Mode names are matched exactly, including case. Any other name gives null, so the caller has
    // to be ready for a document without a highlighter.
    if (mode == QLatin1String("yaml")) return std::make_unique<YamlHighlighter>(document);
    if (mode == QLatin1String("javascript")) return std::make_unique<JavaScriptHighlighter>(document);
    if (mode == QLatin1String("json")) return std::make_unique<JsonHighlighter>(document);
    return nullptr;
}

}  // namespace brisel
