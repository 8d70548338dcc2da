#include "app/pages/editor/code_document.h"

#include "app/common/string_ext.h"
#include "app/net/request.h"
#include "app/pages/editor/line_layout.h"
#include "app/pages/editor/syntax_highlighters.h"
#include "app/widgets/file_dialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QQmlEngine>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

namespace brisel {

namespace {

int indentWidth(const QString& text) {
    int width = 0;
    for (QChar c : text) {
        if (c == QLatin1Char(' ')) {
            ++width;
        } else if (c == QLatin1Char('\t')) {
            width += 4;
        } else {
            return width;
        }
    }
    return -1;  // blank
}

}  // namespace

CodeDocument::CodeDocument(QObject* parent) : QObject(parent) {
    sliceTimer_.setSingleShot(true);
    sliceTimer_.setInterval(0);
    connect(&sliceTimer_, &QTimer::timeout, this, &CodeDocument::highlightSlice);
    loadTimer_.setSingleShot(true);
    loadTimer_.setInterval(0);
    connect(&loadTimer_, &QTimer::timeout, this, [this] { loadParts(); });
}

CodeDocument::~CodeDocument() {
    *alive_ = false;
    // The highlighter clears its formats as it goes, which the document
    // reports: nothing may reach this half-destroyed object.
    detach();
}

void CodeDocument::detach() {
    stopLoading();
    sliceTimer_.stop();
    sliceFrom_ = -1;
    if (document_) {
        disconnect(document_, nullptr, this, nullptr);
        disconnect(document_->documentLayout(), nullptr, this, nullptr);
    }
    highlighter_.reset();
}

void CodeDocument::setTextDocument(QQuickTextDocument* document) {
    if (quickDocument_ == document) return;
    quickDocument_ = document;
    attach(document ? document->textDocument() : nullptr);
    observeViewport();
}

void CodeDocument::setViewport(QQuickItem* viewport) {
    if (viewport_ == viewport) return;
    viewport_ = viewport;
    observeViewport();
    emit viewportChanged();
}

void CodeDocument::observeViewport() {
    QQuickItem* text = textItem();
    if (!viewport_ || !text) return;
    viewport_->setFlag(QQuickItem::ItemIsViewport);
    text->setFlag(QQuickItem::ItemObservesViewport);
}

void CodeDocument::attach(QTextDocument* document) {
    if (document_ == document) return;
    detach();
    folded_.clear();
    changedFrom_ = changedTo_ = -1;
    document_ = document;
    find_.setDocument(document);
    if (document_) {
        blockCount_ = document_->blockCount();
        chooseLayout(blockCount_);
        connect(document_, &QTextDocument::undoAvailable, this, &CodeDocument::historyChanged);
        connect(document_, &QTextDocument::redoAvailable, this, &CodeDocument::historyChanged);
        connect(document_, &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
            if (isLoading() && !appending_ && !highlighting_ && (removed > 0 || added > 0))
                editedWhileLoading_ = true;
            // An edit inside a folded range opens it: hidden text is never
            // edited out of sight.
            if (removed > 0 || added > 0) unfoldAll();
            // Highlighted once the document is through with the change.
            changedFrom_ = changedFrom_ < 0 ? from : std::min(changedFrom_, from);
            changedTo_ = std::max(changedTo_, from + added);
        });
        connect(document_, &QTextDocument::contentsChanged, this, [this] {
            // Highlighting reports a change of the document too.
            if (highlighting_) return;
            highlightChanges();
            updateTextWidth();
            emit textChanged();
            bump();
        });
        layoutInstalled();
        makeHighlighter();
    }
    emit attached();
    emit historyChanged();
    updateTextWidth();
    emit textChanged();
    bump();
}

qreal CodeDocument::stepUp(qreal width) {
    return std::max<qreal>(1, std::ceil(width / kTextWidthStep)) * kTextWidthStep;
}

void CodeDocument::updateTextWidth() {
    const auto* lines = document_ ? qobject_cast<LineLayout*>(document_->documentLayout()) : nullptr;
    const qreal ideal = lines ? lines->widestLine() : document_ ? document_->idealWidth() : 0;
    if (qFuzzyCompare(ideal + 1, lineWidth_ + 1)) return;
    lineWidth_ = ideal;
    // Never narrower than the guess made for the text (see replaceText).
    textWidth_ = std::max(textWidth_, stepUp(ideal));
    emit textWidthChanged();
}

void CodeDocument::setLanguage(const QString& language) {
    if (language == language_) return;
    language_ = language;
    makeHighlighter();
    emit languageChanged();
}

bool CodeDocument::canUndo() const { return document_ && document_->isUndoAvailable(); }
bool CodeDocument::canRedo() const { return document_ && document_->isRedoAvailable(); }
int CodeDocument::lineCount() const {
    if (isLoading()) return loadingLines_;
    return document_ ? document_->blockCount() : 0;
}

QString CodeDocument::text() const {
    // What is in (as typed meanwhile) and the rest still to come.
    if (isLoading())
        return editedWhileLoading_ ? document_->toPlainText() + loadingText_.sliced(loadFrom_) : loadingText_;
    return document_ ? document_->toPlainText() : QString();
}

void CodeDocument::bump() {
    ++revision_;
    emit revisionChanged();
}

void CodeDocument::replaceText(const QString& text, bool clearHistory) {
    if (!document_) return;
    // A replacement that can be undone brings back the whole text before it.
    if (clearHistory) {
        stopLoading();
    } else {
        loadParts(true);
    }
    folded_.clear();
    applyFolding();
    // The width for the new text, guessed from its longest line in the
    // font's digit advance before the text goes in: a text item widened only
    // after the text has been laid out lays it all out a second time. Wider
    // characters than the guess cost that second layout.
    qsizetype longest = 0;
    int lines = 0;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = text.size();
        longest = std::max(longest, end - start);
        start = end + 1;
        ++lines;
    }
    // A large text goes in under the line layout; Qt's comes back after a
    // small one has replaced a large one.
    if (lines > LineLayout::kMinimumLines) chooseLayout(lines);
    const qreal guess = stepUp(static_cast<qreal>(longest) *
                               QFontMetricsF(document_->defaultFont()).horizontalAdvance(QLatin1Char('0')));
    if (guess > textWidth_) {
        textWidth_ = guess;
        emit textWidthChanged();
    }
    // The caller's large text: its first screens now, the rest by parts,
    // with no history to keep meanwhile (it is cleared after this anyway).
    qsizetype firstPart = text.size();
    if (clearHistory && lines > kLoadAtOnce) {
        firstPart = 0;
        for (int n = 0; n < kFirstPart; ++n) firstPart = text.indexOf(QLatin1Char('\n'), firstPart) + 1;
        --firstPart;  // the rest starts with its line break
        document_->setUndoRedoEnabled(false);
        loadingText_ = text;
        loadFrom_ = firstPart;
        loadingLines_ = lines;
    }
    appending_ = true;
    QTextCursor cursor(document_);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    // A highlighter that joins a document with text highlights all of it on
    // the next turn; this one joins the emptied document and highlights the
    // new text when it is in (in parts when it is large).
    if (highlighter_) makeHighlighter();
    cursor.insertText(firstPart < text.size() ? text.left(firstPart) : text);
    cursor.endEditBlock();
    appending_ = false;
    if (lines <= LineLayout::kMinimumLines) chooseLayout(lines);
    if (clearHistory) {
        document_->clearUndoRedoStacks();
        // The caller's text opens at its start, and the caret stays there
        // while the rest of a large one goes in after it.
        if (QQuickItem* item = textItem()) item->setProperty("cursorPosition", 0);
    }
    if (isLoading()) {
        loadTimer_.start();
        emit loadingChanged();
    }
    emit historyChanged();
}

void CodeDocument::loadParts(bool all) {
    if (!document_ || !isLoading()) return;
    // Parts of about a third of a frame's time, as many as fit in half a
    // frame: the window draws between turns, and what is in can be read.
    constexpr qsizetype kPart = 32 * 1024;
    constexpr qint64 kBudgetNs = 8'000'000;
    QElapsedTimer clock;
    clock.start();
    // The search runs again once it is all in, not at each part.
    find_.setIgnoringChanges(true);
    QTextCursor cursor(document_);
    cursor.movePosition(QTextCursor::End);
    appending_ = true;
    cursor.beginEditBlock();
    while (loadFrom_ < loadingText_.size() && (all || clock.nsecsElapsed() < kBudgetNs)) {
        const qsizetype from = std::min(loadingText_.size(), loadFrom_ + (all ? loadingText_.size() : kPart));
        qsizetype end = loadingText_.indexOf(QLatin1Char('\n'), from);
        if (end < 0) end = loadingText_.size();
        cursor.insertText(loadingText_.sliced(loadFrom_, end - loadFrom_));
        loadFrom_ = end;
    }
    cursor.endEditBlock();
    appending_ = false;
    find_.setIgnoringChanges(false);
    if (loadFrom_ < loadingText_.size()) {
        loadTimer_.start();
        return;
    }
    stopLoading();
    emit textChanged();
    emit historyChanged();
    find_.refresh();
    bump();
}

void CodeDocument::stopLoading() {
    if (!isLoading()) return;
    loadTimer_.stop();
    loadingText_.clear();
    loadFrom_ = -1;
    editedWhileLoading_ = false;
    loadingLines_ = 0;
    if (document_) document_->setUndoRedoEnabled(true);
    emit loadingChanged();
}

QQuickItem* CodeDocument::textItem() const {
    // The text item is the parent of its QQuickTextDocument.
    return quickDocument_ && quickDocument_->textDocument() == document_
               ? qobject_cast<QQuickItem*>(quickDocument_->parent())
               : nullptr;
}

void CodeDocument::chooseLayout(int lines) {
    if (!document_) return;
    const bool large = lines > LineLayout::kMinimumLines;
    if (large == (qobject_cast<LineLayout*>(document_->documentLayout()) != nullptr)) return;
    disconnect(document_->documentLayout(), nullptr, this, nullptr);
    // The document reports the whole text as changed: nothing to highlight.
    const std::pair<int, int> changed{changedFrom_, changedTo_};
    if (large) {
        document_->setDocumentLayout(new LineLayout(document_));
    } else {
        // Qt makes its own layout when asked for one.
        document_->setDocumentLayout(nullptr);
        document_->documentLayout();
    }
    std::tie(changedFrom_, changedTo_) = changed;
    layoutInstalled();
}

void CodeDocument::layoutInstalled() {
    QAbstractTextDocumentLayout* layout = document_->documentLayout();
    // A new font lays the text out again without changing it.
    connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, this, &CodeDocument::updateTextWidth,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    QQuickItem* text = textItem();
    if (auto* lines = qobject_cast<LineLayout*>(layout)) lines->followItem(text);
    if (!text) return;
    // The text item listens to the layout it made with its document: a new
    // layout is connected the same way, to the item's slots by name (those
    // missing are skipped).
    const QMetaObject* meta = text->metaObject();
    if (meta->indexOfSlot("invalidateBlock(QTextBlock)") >= 0)
        connect(layout, SIGNAL(updateBlock(QTextBlock)), text, SLOT(invalidateBlock(QTextBlock)),
                Qt::UniqueConnection);
    if (meta->indexOfSlot("updateSize()") >= 0)
        connect(layout, SIGNAL(documentSizeChanged(QSizeF)), text, SLOT(updateSize()), Qt::UniqueConnection);
}

void CodeDocument::makeHighlighter() {
    sliceTimer_.stop();
    sliceFrom_ = -1;
    highlighter_.reset();
    if (!document_) return;
    highlighter_ = brisel::makeHighlighter(language_, document_);
    if (!highlighter_) return;
    // Changes are highlighted here, after the document is through with
    // them, not by the highlighter as they come; and the pass over the
    // whole text it schedules when it joins a document with text is left
    // to do nothing.
    disconnect(document_, &QTextDocument::contentsChange, highlighter_.get(), nullptr);
    highlighter_->setHeld(true);
    blockCount_ = document_->blockCount();
    if (document_->isEmpty()) return;
    if (blockCount_ > kHighlightAtOnce) {
        highlightFrom(0);
    } else {
        highlightBlocks(document_->begin(), document_->lastBlock());
    }
}

void CodeDocument::highlightBlocks(const QTextBlock& first, const QTextBlock& last) {
    highlighting_ = true;
    find_.setIgnoringChanges(true);
    // One group: the document reports the new formats once.
    QTextCursor group(document_);
    group.beginEditBlock();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        highlighter_->highlight(block);
        if (block == last) break;
    }
    group.endEditBlock();
    find_.setIgnoringChanges(false);
    highlighting_ = false;
}

void CodeDocument::highlightChanges() {
    const int from = changedFrom_;
    const int to = changedTo_;
    changedFrom_ = changedTo_ = -1;
    const int oldCount = blockCount_;
    blockCount_ = document_->blockCount();
    if (!highlighter_ || from < 0) return;
    const QTextBlock first = document_->findBlock(from);
    QTextBlock last = document_->findBlock(to);
    if (!last.isValid()) last = document_->lastBlock();
    if (!first.isValid()) return;
    // Lines added or removed above the part still to do move it.
    if (sliceFrom_ > first.blockNumber())
        sliceFrom_ = std::max(first.blockNumber(), sliceFrom_ + blockCount_ - oldCount);
    if (last.blockNumber() - first.blockNumber() >= kHighlightAtOnce) {
        highlightFrom(first.blockNumber());
        return;
    }
    // Lines not reached yet are done by the parts.
    if (sliceFrom_ >= 0 && first.blockNumber() >= sliceFrom_) return;
    highlightBlocks(first, last);
}

void CodeDocument::highlightFrom(int block) {
    if (!highlighter_) return;
    sliceFrom_ = sliceFrom_ < 0 ? block : std::min(sliceFrom_, block);
    shownDone_ = {-1, -1};
    // A line whose state changes makes the highlighter go on to the next;
    // the lines still to do start from the state of a plain line, so that
    // each part stops where it ends.
    for (QTextBlock b = document_->findBlockByNumber(sliceFrom_); b.isValid(); b = b.next())
        b.setUserState(0);
    sliceTimer_.start();
}

std::pair<int, int> CodeDocument::shownBlocks() const {
    QQuickItem* text = textItem();
    if (!viewport_ || !text || !document_) return {-1, -1};
    const qreal top = text->mapFromItem(viewport_, QPointF(0, 0)).y() - text->property("topPadding").toReal();
    QAbstractTextDocumentLayout* layout = document_->documentLayout();
    const int from = layout->hitTest(QPointF(0, top), Qt::FuzzyHit);
    const int to = layout->hitTest(QPointF(0, top + viewport_->height()), Qt::FuzzyHit);
    if (from < 0 || to < 0) return {-1, -1};
    return {document_->findBlock(from).blockNumber(), document_->findBlock(to).blockNumber()};
}

void CodeDocument::highlightSlice() {
    if (!highlighter_ || !document_ || sliceFrom_ < 0) return;
    // About half a frame's time per turn.
    constexpr qint64 kBudgetNs = 8'000'000;
    QElapsedTimer clock;
    clock.start();
    highlighting_ = true;
    find_.setIgnoringChanges(true);
    QTextCursor group(document_);
    group.beginEditBlock();
    // The shown lines first, from the state of a plain line when the lines
    // above them are not done yet; the parts do them again in order.
    const std::pair<int, int> shown = shownBlocks();
    if (shown.first > sliceFrom_ && shown != shownDone_) {
        shownDone_ = shown;
        QTextBlock block = document_->findBlockByNumber(shown.first);
        for (int n = shown.first; block.isValid() && n <= shown.second; ++n, block = block.next())
            highlighter_->highlight(block);
    }
    QTextBlock block = document_->findBlockByNumber(sliceFrom_);
    for (int n = 0; block.isValid(); ++n) {
        highlighter_->highlight(block);
        block = block.next();
        if ((n & 63) == 63 && clock.nsecsElapsed() > kBudgetNs) break;
    }
    group.endEditBlock();
    find_.setIgnoringChanges(false);
    highlighting_ = false;
    if (block.isValid()) {
        sliceFrom_ = block.blockNumber();
        sliceTimer_.start();
        return;
    }
    sliceFrom_ = -1;
    emit highlighted();
}

void CodeDocument::undo() {
    if (document_) document_->undo();
}

void CodeDocument::redo() {
    if (document_) document_->redo();
}

std::optional<QString> CodeDocument::decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

bool CodeDocument::importFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        emit importFailed(file.errorString());
        return false;
    }
    const std::optional<QString> text = decodeUtf8(file.readAll());
    if (!text) {
        emit importFailed(QStringLiteral("not UTF-8 text"));
        return false;
    }
    replaceText(*text);
    return true;
}

QCoro::Task<void> CodeDocument::importUrl(QString url) {
    if (!StringExtension::isUrl(url)) throw std::runtime_error("not an http or https address");
    std::shared_ptr<bool> alive = alive_;
    HttpResponse response = co_await request().getTextResponseForUrl(url);
    if (!*alive) co_return;
    const std::optional<QString> text = decodeUtf8(response.data);
    if (!text) throw std::runtime_error("not UTF-8 text");
    replaceText(*text);
}

void CodeDocument::importFromUrl(const QString& url) {
    [](CodeDocument* self, QString address, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        try {
            co_await self->importUrl(address);
        } catch (const std::exception& error) {
            if (*alive) {
                qWarning().noquote() << "[APP] import from address failed:" << error.what();
                emit self->importFailed(QString::fromUtf8(error.what()));
            }
        }
    }(this, url, alive_);
}

void CodeDocument::importFromPicker() {
    std::shared_ptr<FileDialogs> dialogs = HostedFileDialogs::forEngine(qmlEngine(this));
    [](CodeDocument* self, std::shared_ptr<FileDialogs> dialogs,
       std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        const std::optional<QString> path = co_await dialogs->openFile(QString(), {});
        if (path && *alive) self->importFile(*path);
    }(this, dialogs, alive_);
}

int CodeDocument::foldEnd(int blockNumber) const {
    if (!document_) return -1;
    QTextBlock block = document_->findBlockByNumber(blockNumber);
    if (!block.isValid()) return -1;
    const int indent = indentWidth(block.text());
    if (indent < 0) return -1;
    int last = -1;
    for (QTextBlock next = block.next(); next.isValid(); next = next.next()) {
        const int nextIndent = indentWidth(next.text());
        if (nextIndent < 0) continue;  // blank lines belong to the range when more follows
        if (nextIndent <= indent) break;
        last = next.blockNumber();
    }
    return last;
}

bool CodeDocument::canFold(int blockNumber) const {
    // The lines a fold hides may not be in yet.
    if (!document_ || isLoading()) return false;
    QTextBlock block = document_->findBlockByNumber(blockNumber);
    if (!block.isValid()) return false;
    const int indent = indentWidth(block.text());
    if (indent < 0) return false;
    for (QTextBlock next = block.next(); next.isValid(); next = next.next()) {
        const int nextIndent = indentWidth(next.text());
        if (nextIndent >= 0) return nextIndent > indent;
    }
    return false;
}

void CodeDocument::toggleFold(int block) {
    if (isLoading()) return;
    if (folded_.erase(block) == 0) {
        if (foldEnd(block) < 0) return;
        folded_.insert(block);
    }
    applyFolding();
}

void CodeDocument::unfoldAll() {
    if (folded_.empty()) return;
    folded_.clear();
    applyFolding();
}

void CodeDocument::applyFolding() {
    if (!document_) return;
    // Visibility follows the folded set; an outer fold hides inner ones.
    int hiddenUntil = -1;
    int firstChanged = -1;
    int lastChanged = -1;
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        const int number = block.blockNumber();
        const bool visible = number > hiddenUntil;
        if (block.isVisible() != visible) {
            block.setVisible(visible);
            if (firstChanged < 0) firstChanged = block.position();
            lastChanged = block.position() + block.length();
        }
        if (visible && folded_.count(number)) {
            const int end = foldEnd(number);
            if (end < 0) {
                folded_.erase(number);
            } else {
                hiddenUntil = std::max(hiddenUntil, end);
            }
        }
    }
    if (firstChanged >= 0) document_->markContentsDirty(firstChanged, lastChanged - firstChanged);
    bump();
}

}  // namespace brisel
