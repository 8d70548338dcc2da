/*
 * Keeps a sorted list of matches and a current index in step with the document, the query and the
 * options. Every setter that changes something ends in search(), which rebuilds the list at once,
 * while document edits go through the pending_ timer first. next() and previous() only move the
 * index, and matchesIn() cuts out the part a view needs. The index is -1 exactly when the list is
 * empty, which currentStart() and currentEnd() rely on.
 */
#include "app/pages/editor/find_controller.h"

#include <QRegularExpression>
#include <QTextCursor>

#include <algorithm>

namespace brisel {

namespace {
// Above this many matches the counter stops counting.
constexpr int kMaxMatches = 100000;
}  // namespace

FindController::FindController(QObject* parent) : QObject(parent) {
    // Each edit restarts the timer, so a run of quick edits leads to one search, 150 ms after the
    // last of them.
    pending_.setSingleShot(true);
    pending_.setInterval(150);
    connect(&pending_, &QTimer::timeout, this, &FindController::search);
}

void FindController::setDocument(QTextDocument* document) {
    if (document_ == document) return;
    if (contentsConnection_) disconnect(contentsConnection_);
    document_ = document;
    if (document_) {
        contentsConnection_ =
            connect(document_, &QTextDocument::contentsChanged, this, &FindController::scheduleSearch);
    }
    search();
}

void FindController::setActive(bool on) {
    if (on == active_) return;
    active_ = on;
    emit activeChanged();
    // Switching off searches too: the inactive search finds nothing and so clears the matches.
    search();
}

void FindController::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    emit queryChanged();
    search();
}

void FindController::setCaseSensitive(bool on) {
    if (on == caseSensitive_) return;
    caseSensitive_ = on;
    emit optionsChanged();
    search();
}

void FindController::setRegex(bool on) {
    if (on == regex_) return;
    regex_ = on;
    emit optionsChanged();
    search();
}

// The index counts from 0 and the display from 1: index 2 of 12 matches gives "3/12".
QString FindController::counter() const {
    if (matches_.empty()) return {};
    return QStringLiteral("%1/%2").arg(current_ + 1).arg(matches_.size());
}

void FindController::scheduleSearch() {
    if (active_ && !query_.isEmpty() && !ignoringChanges_) pending_.start();
}

void FindController::refresh() { search(); }

void FindController::search() {
    pending_.stop();
    // Read before matches_ is replaced below, since it looks up the old current match.
    const int previousStart = currentStart();
    std::vector<Match> found;
    if (active_ && document_ && !query_.isEmpty()) {
        QTextDocument::FindFlags flags;
        if (caseSensitive_) flags |= QTextDocument::FindCaseSensitively;
        QRegularExpression pattern;
        if (regex_) {
            pattern.setPattern(query_);
            if (!caseSensitive_) pattern.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
        }
        // An unfinished expression finds nothing.
        if (!regex_ || pattern.isValid()) {
            QTextCursor cursor(document_);
            while (static_cast<int>(found.size()) < kMaxMatches) {
                // Each search continues after the previous match, so matches come in ascending
                // order and do not overlap: "aa" in "aaaa" is found at 0 and 2.
                cursor =
                    regex_ ? document_->find(pattern, cursor, flags) : document_->find(query_, cursor, flags);
                if (cursor.isNull()) break;
                const int start = cursor.selectionStart();
                const int length = cursor.selectionEnd() - start;
                if (length == 0) {
                    // An empty match (such as "^"): step over it.
                    cursor.setPosition(start + 1 < document_->characterCount() ? start + 1 : start);
                    // The last valid position is characterCount() - 1. Stepping beyond it is
                    // impossible, and staying there would find the same empty match for ever.
                    if (start + 1 >= document_->characterCount()) break;
                    continue;
                }
                found.push_back({start, length});
            }
        }
    }
    int current = -1;
    if (!found.empty()) {
        // Keep the place: the first match at or after the previous current.
        current = 0;
        if (previousStart >= 0) {
            // With matches at 4, 10 and 20, a previous start of 8 selects the one at 10. A
            // previous start of 25 has none after it and wraps to the first.
            auto it = std::lower_bound(found.begin(), found.end(), previousStart,
                                       [](const Match& m, int pos) { return m.start < pos; });
            current = it == found.end() ? 0 : static_cast<int>(it - found.begin());
        }
    }
    // An unchanged result emits nothing, so views do not redraw for edits that leave the matches
    // alone.
    if (found == matches_ && current == current_) return;
    matches_ = std::move(found);
    current_ = current;
    emit resultChanged();
}

void FindController::next() {
    if (matches_.empty()) return;
    current_ = (current_ + 1) % static_cast<int>(matches_.size());
    emit resultChanged();
}

void FindController::previous() {
    if (matches_.empty()) return;
    const int n = static_cast<int>(matches_.size());
    // Adding n keeps the left side of % from going negative, which C++ would carry into the
    // result: from 0 of 12, (0 - 1 + 12) % 12 gives 11.
    current_ = (current_ - 1 + n) % n;
    emit resultChanged();
}

bool FindController::enter() {
    if (matches_.empty()) return false;
    next();
    return true;
}

QVariantList FindController::matchesIn(int from, int to, int limit) const {
    QVariantList out;
    // Matches are sorted without overlap, so their ends ascend as well and can be searched by
    // halves. A match ending exactly at `from` is left out: 4 to 7 does not show in a range
    // starting at 7.
    auto it = std::lower_bound(matches_.begin(), matches_.end(), from,
                               [](const Match& m, int pos) { return m.start + m.length <= pos; });
    for (; it != matches_.end() && it->start < to && out.size() < limit; ++it) {
        out.append(QVariantMap{{QStringLiteral("start"), it->start},
                               {QStringLiteral("end"), it->start + it->length},
                               {QStringLiteral("current"), (it - matches_.begin()) == current_}});
    }
    return out;
}

}  // namespace brisel
