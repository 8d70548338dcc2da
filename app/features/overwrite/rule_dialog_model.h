#pragma once

// The add-or-edit rule dialog's state: the chosen action among the ones
// offered for added rules, the content and target as typed, and the two
// parameter flags, which keep their values when the action changes and
// reach the rule's text only for the actions that take them. `submit`
// checks the two required fields and makes the result: a new rule gets a
// fresh id, an edited one keeps its id and order key.

#include "app/models/rule.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace brisel::overwrite {

class RuleListModel;

class RuleDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The offered actions by their rule-text word ("DOMAIN-SUFFIX").
    Q_PROPERTY(QStringList actions READ actions CONSTANT)
    Q_PROPERTY(int actionIndex READ actionIndex WRITE setActionIndex NOTIFY changed)
    Q_PROPERTY(QString actionText READ actionText NOTIFY changed)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY changed)
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY changed)
    // "DIRECT", "REJECT", "MATCH".
    Q_PROPERTY(QStringList targets READ targets CONSTANT)
    Q_PROPERTY(bool noResolve READ noResolve WRITE setNoResolve NOTIFY changed)
    Q_PROPERTY(bool src READ src WRITE setSrc NOTIFY changed)
    Q_PROPERTY(bool hasParams READ hasParams NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QString contentError READ contentError NOTIFY errorsChanged)
    Q_PROPERTY(QString targetError READ targetError NOTIFY errorsChanged)

  public:
    explicit RuleDialogModel(QObject* parent = nullptr);

    // A new rule: DOMAIN, no content, "DIRECT", both flags off.
    Q_INVOKABLE void startNew();
    // The rule of `row` of `list`.
    Q_INVOKABLE void startEdit(brisel::overwrite::RuleListModel* list, int row);
    void start(const std::optional<Rule>& rule);

    QStringList actions() const;
    int actionIndex() const { return actionIndex_; }
    void setActionIndex(int index);
    QString actionText() const;
    QString content() const { return content_; }
    void setContent(const QString& text);
    QString target() const { return target_; }
    void setTarget(const QString& text);
    QStringList targets() const;
    bool noResolve() const { return noResolve_; }
    void setNoResolve(bool on);
    bool src() const { return src_; }
    void setSrc(bool on);
    bool hasParams() const;
    bool editing() const { return original_.has_value(); }
    QString contentError() const { return contentError_; }
    QString targetError() const { return targetError_; }

    // Checks the form; true when the result is ready.
    Q_INVOKABLE bool submit();
    const std::optional<Rule>& result() const { return result_; }

  signals:
    void changed();
    void errorsChanged();

  private:
    std::vector<RuleAction> offered_;
    std::optional<Rule> original_;
    int actionIndex_ = 0;
    QString content_;
    QString target_;
    bool noResolve_ = false;
    bool src_ = false;
    QString contentError_;
    QString targetError_;
    std::optional<Rule> result_;
};

}  // namespace brisel::overwrite
