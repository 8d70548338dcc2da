#pragma once

// Find in the code editor: the matches of a query in a text document, with
// case-sensitive and regular-expression options, the current match and the
// "n/m" counter. It only reads the document: matches are shown by the view
// as an overlay, never written into the text or its undo history.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brisel {

class FindController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Find mode: the find panel shows while it is on.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool caseSensitive READ caseSensitive WRITE setCaseSensitive NOTIFY optionsChanged)
    Q_PROPERTY(bool regex READ regex WRITE setRegex NOTIFY optionsChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY resultChanged)
    // The current match from 0; -1 without one.
    Q_PROPERTY(int current READ current NOTIFY resultChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    // "none" (given by the view) without a result, else "3/12".
    Q_PROPERTY(QString counter READ counter NOTIFY resultChanged)
    Q_PROPERTY(int currentStart READ currentStart NOTIFY resultChanged)
    Q_PROPERTY(int currentEnd READ currentEnd NOTIFY resultChanged)
  public:
    struct Match {
        int start = 0;
        int length = 0;
        bool operator==(const Match&) const = default;
    };

    explicit FindController(QObject* parent = nullptr);

    void setDocument(QTextDocument* document);
    QTextDocument* document() const { return document_; }

    bool active() const { return active_; }
    void setActive(bool on);
    QString query() const { return query_; }
    void setQuery(const QString& query);
    bool caseSensitive() const { return caseSensitive_; }
    void setCaseSensitive(bool on);
    bool regex() const { return regex_; }
    void setRegex(bool on);

    int matchCount() const { return static_cast<int>(matches_.size()); }
    int current() const { return current_; }
    bool hasResult() const { return !matches_.empty(); }
    QString counter() const;
    int currentStart() const { return current_ >= 0 ? matches_[current_].start : -1; }
    int currentEnd() const {
        return current_ >= 0 ? matches_[current_].start + matches_[current_].length : -1;
    }
    const std::vector<Match>& matches() const { return matches_; }

    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    // Enter in the search field: the next match when there is a result,
    // nothing otherwise. True when it moved.
    Q_INVOKABLE bool enter();
    // The matches that overlap [from, to), as {start, end} maps, at most
    // `limit` of them: what the overlay draws for the visible lines.
    Q_INVOKABLE QVariantList matchesIn(int from, int to, int limit = 500) const;
    // Searches again now (the document's changes do so after a short pause).
    Q_INVOKABLE void refresh();

    // While set, the document's reports of changes are not edits (the
    // highlighting's new formats): the search stays as it is.
    void setIgnoringChanges(bool ignoring) { ignoringChanges_ = ignoring; }

  signals:
    void activeChanged();
    void queryChanged();
    void optionsChanged();
    void resultChanged();

  private:
    void search();
    void scheduleSearch();

    QPointer<QTextDocument> document_;
    QMetaObject::Connection contentsConnection_;
    QTimer pending_;
    bool active_ = false;
    QString query_;
    bool caseSensitive_ = false;
    bool regex_ = false;
    std::vector<Match> matches_;
    int current_ = -1;
    bool ignoringChanges_ = false;
};

}  // namespace brisel
