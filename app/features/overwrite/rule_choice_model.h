#pragma once

// The rows of the rule editor's four choice pages, over an EditorSession:
// the 33 rule types with their descriptions; the targets (DIRECT and
// REJECT, the profile's custom groups, the configuration's proxies, each
// section under its header, shown even when empty); the configuration's
// rule sets; its sub-rules. The row of the rule's current value is checked.
// Rows are keyed by a generated key, never by name: a configuration may
// repeat names.

#include "app/features/overwrite/editor_session.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brisel::overwrite {

struct ChoiceRow {
    QString key;
    bool header = false;
    QString title;
    QString subtitle;
    QString value;
    bool checked = false;
    int position = -1;  // ItemPosition; -1 for a header
};

class RuleChoiceModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisel::overwrite::EditorSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(Page page READ page WRITE setPage NOTIFY sessionChanged)
    Q_PROPERTY(QString titleKey READ titleKey NOTIFY sessionChanged)
    Q_PROPERTY(QString emptyKey READ emptyKey NOTIFY sessionChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)

  public:
    enum Page { Type, Target, RuleSet, SubRule };
    Q_ENUM(Page)
    enum Role {
        KeyRole = Qt::UserRole + 1,
        HeaderRole,
        TitleRole,
        SubtitleRole,
        ValueRole,
        CheckedRole,
        PositionRole
    };

    explicit RuleChoiceModel(QObject* parent = nullptr);

    EditorSession* session() const { return session_; }
    void setSession(EditorSession* session);
    Page page() const { return page_; }
    void setPage(Page page);
    // The page's title text key, and the empty state's (empty: none).
    QString titleKey() const;
    QString emptyKey() const;
    int count() const { return static_cast<int>(rows_.size()); }
    // Rows that can be chosen (headers aside).
    int choiceCount() const;

    // The value `row` completes the page with.
    Q_INVOKABLE QString valueAt(int row) const;
    // Writes the value of `row` into the rule (the page completes with it).
    Q_INVOKABLE void choose(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<ChoiceRow>& rows() const { return rows_; }

  signals:
    void sessionChanged();
    void rowsChanged();

  private:
    void rebuild();
    std::vector<ChoiceRow> build() const;

    QPointer<EditorSession> session_;
    Page page_ = Type;
    std::vector<ChoiceRow> rows_;
    std::vector<QMetaObject::Connection> connections_;
    int nextKey_ = 1;
};

}  // namespace brisel::overwrite
