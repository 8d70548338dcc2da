#include "app/pages/editor/code_document.h"

#include "app/common/string_ext.h"
#include "app/net/request.h"
#include "app/pages/editor/syntax_highlighters.h"
#include "app/widgets/file_dialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QFile>
#include <QFontMetricsF>
#include <QQmlEngine>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cmath>
#include <stdexcept>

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

CodeDocument::CodeDocument(QObject* parent) : QObject(parent) {}

CodeDocument::~CodeDocument() {
    *alive_ = false;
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
    // The text item is the parent of its QQuickTextDocument.
    auto* text = quickDocument_ ? qobject_cast<QQuickItem*>(quickDocument_->parent()) : nullptr;
    if (!viewport_ || !text) return;
    viewport_->setFlag(QQuickItem::ItemIsViewport);
    text->setFlag(QQuickItem::ItemObservesViewport);
}

void CodeDocument::attach(QTextDocument* document) {
    if (document_ == document) return;
    if (document_) {
        disconnect(document_, nullptr, this, nullptr);
        disconnect(document_->documentLayout(), nullptr, this, nullptr);
    }
    highlighter_.reset();
    folded_.clear();
    document_ = document;
    find_.setDocument(document);
    if (document_) {
        connect(document_, &QTextDocument::undoAvailable, this, &CodeDocument::historyChanged);
        connect(document_, &QTextDocument::redoAvailable, this, &CodeDocument::historyChanged);
        connect(document_, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
            // An edit inside a folded range opens it: hidden text is never
            // edited out of sight.
            if (!folded_.empty() && (removed > 0 || added > 0)) {
                folded_.clear();
                applyFolding();
            }
        });
        connect(document_, &QTextDocument::contentsChanged, this, [this] {
            updateTextWidth();
            emit textChanged();
            bump();
        });
        // A new font lays the text out again without changing it.
        connect(document_->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                &CodeDocument::updateTextWidth, Qt::QueuedConnection);
        highlighter_ = makeHighlighter(language_, document_);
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
    const qreal ideal = document_ ? document_->idealWidth() : 0;
    if (qFuzzyCompare(ideal + 1, lineWidth_ + 1)) return;
    lineWidth_ = ideal;
    // Never narrower than the guess made for the text (see replaceText).
    textWidth_ = std::max(textWidth_, stepUp(ideal));
    emit textWidthChanged();
}

void CodeDocument::setLanguage(const QString& language) {
    if (language == language_) return;
    language_ = language;
    highlighter_.reset();
    if (document_) highlighter_ = makeHighlighter(language_, document_);
    emit languageChanged();
}

bool CodeDocument::canUndo() const { return document_ && document_->isUndoAvailable(); }
bool CodeDocument::canRedo() const { return document_ && document_->isRedoAvailable(); }
int CodeDocument::lineCount() const { return document_ ? document_->blockCount() : 0; }
QString CodeDocument::text() const { return document_ ? document_->toPlainText() : QString(); }

void CodeDocument::bump() {
    ++revision_;
    emit revisionChanged();
}

void CodeDocument::replaceText(const QString& text, bool clearHistory) {
    if (!document_) return;
    folded_.clear();
    applyFolding();
    // The width for the new text, guessed from its longest line in the
    // font's digit advance before the text goes in: a text item widened only
    // after the text has been laid out lays it all out a second time. Wider
    // characters than the guess cost that second layout.
    qsizetype longest = 0;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = text.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    const qreal guess = stepUp(static_cast<qreal>(longest) *
                               QFontMetricsF(document_->defaultFont()).horizontalAdvance(QLatin1Char('0')));
    if (guess > textWidth_) {
        textWidth_ = guess;
        emit textWidthChanged();
    }
    QTextCursor cursor(document_);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    if (clearHistory) document_->clearUndoRedoStacks();
    emit historyChanged();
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
    if (!document_) return false;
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

bool CodeDocument::isLineVisible(int block) const {
    if (!document_) return true;
    const QTextBlock b = document_->findBlockByNumber(block);
    return b.isValid() && b.isVisible();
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
