#pragma once

// The driver of the code editor's text document: it takes the QTextDocument
// of a Qt Quick TextEdit (or any document, in tests), highlights it, folds
// ranges of lines by hiding their blocks, replaces the whole text as one
// undoable step, imports text from an address or a file, and tells the view
// whether undo and redo are possible.
//
//   CodeDocument doc;
//   doc.attach(&textDocument);
//   doc.setLanguage("yaml");
//   doc.replaceText(text, /*clearHistory=*/true);   // the caller's content
//
// A document of more than LineLayout::kMinimumLines lines is laid out by
// LineLayout (a line is shaped when it is first shown) instead of Qt's
// layout (all lines at once). Changes of up to kHighlightAtOnce lines are
// highlighted at once; larger ones (a new text, the undo of one) in parts
// on later turns of the event loop, the shown lines first.
//
// The caller's content (replaceText with clearHistory) of more than
// kLoadAtOnce lines goes in by parts: its first kFirstPart lines at once, so
// that the page draws its first screens without waiting for the rest, then
// the rest on later turns. While that runs the document is `loading`: the
// history is off (what is typed meanwhile cannot be undone), folding waits,
// and text() and lineCount() already give the whole text.

#include "app/pages/editor/find_controller.h"
#include "app/pages/editor/syntax_highlighters.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <set>

namespace brisel {

class CodeDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY attached)
    // The highlighting mode: "yaml", "javascript", "json" (anything else: none).
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY historyChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY historyChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY textChanged)
    // The caller's text is still going in by parts.
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // Bumped whenever the text or the folding changes: the gutter repaints.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(brisel::FindController* find READ find CONSTANT)
    // The scrolling item the text sits in: the text then builds its drawing
    // for the part of it inside that item only (without it Qt Quick makes
    // nodes for every line, which a file of a hundred thousand lines makes
    // unusable).
    Q_PROPERTY(QQuickItem* viewport READ viewport WRITE setViewport NOTIFY viewportChanged)
    // The width to give the text item: its widest line's, rounded up to a
    // step. A Qt Quick TextEdit that takes its width from its content, or
    // that has side padding, sets its document's text width again at each
    // keystroke, and each time the whole document is laid out anew (some
    // hundred milliseconds a key in ten thousand lines). Given a width of
    // its own and no side padding it keeps its layout; only a change of
    // that width lays it all out again, which the step makes rare.
    // So is the view's width, through stepUp (the gutter widens as lines are
    // added). `lineWidth` is the widest line's own width, for scrolling.
    Q_PROPERTY(qreal textWidth READ textWidth NOTIFY textWidthChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth NOTIFY textWidthChanged)
  public:
    static constexpr qreal kTextWidthStep = 256;
    static constexpr int kHighlightAtOnce = 2000;
    static constexpr int kLoadAtOnce = 40000;
    static constexpr int kFirstPart = 1000;
    // `width` rounded up to the step.
    Q_INVOKABLE static qreal stepUp(qreal width);

    explicit CodeDocument(QObject* parent = nullptr);
    ~CodeDocument() override;

    QQuickTextDocument* textDocument() const { return quickDocument_; }
    void setTextDocument(QQuickTextDocument* document);
    QQuickItem* viewport() const { return viewport_; }
    void setViewport(QQuickItem* viewport);
    // Drives `document` (not owned).
    void attach(QTextDocument* document);
    QTextDocument* document() const { return document_; }

    QString language() const { return language_; }
    void setLanguage(const QString& language);
    bool canUndo() const;
    bool canRedo() const;
    int lineCount() const;
    bool isLoading() const { return loadFrom_ >= 0; }
    // Whether the text changed while it was going in by parts.
    bool isEditedWhileLoading() const { return editedWhileLoading_; }
    int revision() const { return revision_; }
    qreal textWidth() const { return textWidth_; }
    qreal lineWidth() const { return lineWidth_; }
    FindController* find() { return &find_; }

    QString text() const;
    // Replaces the whole text as one undoable step; with `clearHistory` the
    // history is emptied after it (the caller's content arrived).
    Q_INVOKABLE void replaceText(const QString& text, bool clearHistory = false);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();

    // The text of `bytes` when they are valid UTF-8.
    static std::optional<QString> decodeUtf8(const QByteArray& bytes);
    // Replaces the text with the file's when it reads and is valid UTF-8;
    // false (the text unchanged) otherwise.
    bool importFile(const QString& path);
    // Replaces the text with the body fetched from `url` (http or https
    // only, through the client's download client); the text stays as it is
    // when the address is refused, the download fails or the body is not
    // UTF-8. The failure reaches the caller.
    QCoro::Task<void> importUrl(QString url);
    Q_INVOKABLE void importFromFile(const QString& path) { importFile(path); }
    Q_INVOKABLE void importFromUrl(const QString& url);
    // Lets the user pick a file in the window's file dialog, then imports it.
    Q_INVOKABLE void importFromPicker();

    // Folding by indentation: a line folds the lines after it that are
    // indented deeper (blank lines inside included).
    // The last line of the range that `block` folds; -1 when it folds none.
    Q_INVOKABLE int foldEnd(int block) const;
    // Whether `block` folds anything: the next non-blank line is deeper.
    Q_INVOKABLE bool canFold(int block) const;
    Q_INVOKABLE bool isFolded(int block) const { return folded_.count(block) > 0; }
    Q_INVOKABLE void toggleFold(int block);
    Q_INVOKABLE void unfoldAll();

    // Whether lines are still waiting to be highlighted (for tests).
    bool isHighlighting() const { return sliceFrom_ >= 0; }

  signals:
    // All lines are highlighted.
    void highlighted();
    void attached();
    void viewportChanged();
    void languageChanged();
    void historyChanged();
    void textChanged();
    void revisionChanged();
    void textWidthChanged();
    void loadingChanged();
    // An import failed (the text is unchanged).
    void importFailed(const QString& error);

  private:
    void applyFolding();
    void detach();
    // Appends the next parts of a text going in by parts (`all`: the rest).
    void loadParts(bool all = false);
    void stopLoading();
    // Lays the document out with LineLayout or Qt's layout, by line count.
    void chooseLayout(int lines);
    void layoutInstalled();
    QQuickItem* textItem() const;
    void makeHighlighter();
    // Highlights the lines changed since the last call.
    void highlightChanges();
    void highlightBlocks(const QTextBlock& first, const QTextBlock& last);
    void highlightFrom(int block);
    void highlightSlice();
    // The first and last block the viewport shows (-1 without one).
    std::pair<int, int> shownBlocks() const;
    void bump();
    void updateTextWidth();

    QPointer<QQuickTextDocument> quickDocument_;
    QPointer<QQuickItem> viewport_;
    // Marks the viewport and the text item that owns the document.
    void observeViewport();
    QPointer<QTextDocument> document_;
    std::unique_ptr<CodeHighlighter> highlighter_;
    // Characters changed since the last highlighting (-1: none).
    int changedFrom_ = -1;
    int changedTo_ = -1;
    int blockCount_ = 0;
    // Highlighting in parts: the next block, the shown blocks done first.
    int sliceFrom_ = -1;
    std::pair<int, int> shownDone_{-1, -1};
    bool highlighting_ = false;
    QTimer sliceTimer_;
    QString language_;
    FindController find_;
    std::set<int> folded_;
    // The whole text while it goes in by parts, the part reached and its
    // line count; loadFrom_ is -1 otherwise.
    QString loadingText_;
    qsizetype loadFrom_ = -1;
    int loadingLines_ = 0;
    QTimer loadTimer_;
    // Our own insertions, as against the user's edits.
    bool appending_ = false;
    bool editedWhileLoading_ = false;
    int revision_ = 0;
    qreal textWidth_ = kTextWidthStep;
    qreal lineWidth_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
