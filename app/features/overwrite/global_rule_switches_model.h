#pragma once

// The page on which a profile switches single global added rules off: one
// row per global rule in stored order, on while the profile has not
// switched it off. A switch stores (or removes) one profile-rule link at
// once; the global rule itself never changes.

#include "app/models/record.h"
#include "app/providers/database_cells.h"
#include "app/state/list_model.h"

#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>

namespace brisel::overwrite {

struct RuleSwitchRow {
    std::string ruleId;
    std::string rawValue;
    bool enabled = true;
    int position = 0;

    BRISEL_RECORD(RuleSwitchRow, (ruleId), (rawValue), (enabled), (position))
};

class GlobalRuleSwitchesModel : public RecordListModel<RuleSwitchRow, std::string>, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY sourceChanged)

  public:
    explicit GlobalRuleSwitchesModel(QObject* parent = nullptr);

    void bind(std::int64_t profileId, std::shared_ptr<RuleList> globalRules,
              std::shared_ptr<ProfileDisabledRuleIds> disabled);

    QString profileId() const { return QString::number(profileId_); }
    void setProfileId(const QString& id);

    // Flips the rule of `row` for this profile.
    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void setEnabled(int row, bool on);

    void classBegin() override {}
    void componentComplete() override;

  signals:
    void sourceChanged();

  private:
    void attach();
    void refresh();

    std::int64_t profileId_ = 0;
    bool complete_ = false;
    std::shared_ptr<RuleList> globalRules_;
    std::shared_ptr<ProfileDisabledRuleIds> disabled_;
    std::vector<Rule> rules_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace brisel::overwrite
