#pragma once

// One opening of the custom rule editor: the profile, the editor's own
// scope holding the rule being edited, and the rule as it was when the
// sheet opened. The sheet hands this object to every page it pushes (no
// page looks its record up anywhere else). Every edit replaces one field of
// the scoped rule; nothing is stored before a save.
//
// Leaving follows the sheet's way (sheet_session.h).

#include "app/features/overwrite/rule_list_model.h"
#include "app/features/overwrite/sheet_session.h"
#include "app/models/profile_config.h"
#include "app/models/rule.h"
#include "app/providers/database_cells.h"
#include "app/providers/editor_scope.h"
#include "app/providers/setup_state_cells.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace brisel::overwrite {

class EditorSession : public SheetSession {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by a rule list")
    Q_PROPERTY(QString profileId READ profileIdText CONSTANT)
    Q_PROPERTY(bool isNew READ isNew NOTIFY ruleChanged)
    Q_PROPERTY(QString action READ action NOTIFY ruleChanged)
    Q_PROPERTY(QString content READ content NOTIFY ruleChanged)
    Q_PROPERTY(QString ruleTarget READ ruleTarget NOTIFY ruleChanged)
    Q_PROPERTY(QString ruleProvider READ ruleProvider NOTIFY ruleChanged)
    Q_PROPERTY(QString subRule READ subRule NOTIFY ruleChanged)
    Q_PROPERTY(bool noResolve READ noResolve NOTIFY ruleChanged)
    Q_PROPERTY(bool src READ src NOTIFY ruleChanged)
    // Which rows the form shows.
    Q_PROPERTY(bool hasParams READ hasParams NOTIFY ruleChanged)
    Q_PROPERTY(bool showsContent READ showsContent NOTIFY ruleChanged)
    Q_PROPERTY(bool showsRuleSet READ showsRuleSet NOTIFY ruleChanged)
    Q_PROPERTY(bool showsSubRule READ showsSubRule NOTIFY ruleChanged)
    Q_PROPERTY(bool targetValid READ targetValid NOTIFY validityChanged)
    Q_PROPERTY(QString invalidTargetMessage READ invalidTargetMessage NOTIFY ruleChanged)
    Q_PROPERTY(bool dirty READ dirty NOTIFY ruleChanged)

  public:
    struct Sources {
        std::int64_t profileId = 0;
        std::shared_ptr<RuleList> customRules;
        std::shared_ptr<DerivedCell<CustomOverwriteDate>> date;
        std::shared_ptr<TandrelConfigCell> config;
        const EditorScope* parentScope = nullptr;
        Ask ask;
        Tell tell;
    };

    EditorSession(Sources sources, Rule rule, QObject* parent = nullptr);
    ~EditorSession() override;

    std::int64_t profileId() const { return sources_.profileId; }
    QString profileIdText() const { return QString::number(sources_.profileId); }
    RuleProvider& ruleCell() const { return scope_->ruleProvider(); }
    Rule rule() const { return ruleCell().value(); }
    const Rule& originRule() const { return origin_; }
    const Sources& sources() const { return sources_; }

    bool isNew() const { return rule().id == -1; }
    QString action() const;
    QString content() const;
    QString ruleTarget() const;
    QString ruleProvider() const;
    QString subRule() const;
    bool noResolve() const { return rule().noResolve; }
    bool src() const { return rule().src; }
    bool hasParams() const;
    bool showsContent() const;
    bool showsRuleSet() const;
    bool showsSubRule() const;
    bool targetValid() const;
    QString invalidTargetMessage() const;
    bool dirty() const override;

    // Edits: each replaces one field.
    Q_INVOKABLE void setAction(const QString& name);
    Q_INVOKABLE void setContent(const QString& text);
    Q_INVOKABLE void setRuleTarget(const QString& name);
    Q_INVOKABLE void setRuleProvider(const QString& name);
    Q_INVOKABLE void setSubRule(const QString& name);
    Q_INVOKABLE void setNoResolve(bool on);
    Q_INVOKABLE void setSrc(bool on);

    // The Delete row of a stored rule.
    Q_INVOKABLE void requestDelete();
    // The target's invalid mark pressed.
    Q_INVOKABLE void showInvalidTarget();

    // The steps, for callers that wait.
    QCoro::Task<bool> storeItem() override;
    QCoro::Task<bool> deleteRule();

  signals:
    void ruleChanged();
    void validityChanged();

  private:
    void edit(const std::function<void(Rule&)>& change);

    Sources sources_;
    std::unique_ptr<EditorScope> scope_;
    Rule origin_;
};

}  // namespace brisel::overwrite
