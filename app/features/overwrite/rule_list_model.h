#pragma once

// The three rule lists as rows: the global added rules, a profile's added
// rules and a profile's custom rules. Each row is one rule of its database
// cell, keyed by the rule's id; the list's selection lives in a transient
// set cell under a key of this list alone. A drag shows its steps at once
// (`move`) and writes once, when the row is dropped (`commitMove`: one new
// order key between the new neighbours). Delete asks first.
//
// In QML the list finds its cells in the running client from `kind` and
// `profileId`; C++ hands them over with `bind`.

#include "app/features/overwrite/rule_rows.h"
#include "app/models/profile_config.h"
#include "app/models/record.h"
#include "app/models/rule.h"
#include "app/providers/database_cells.h"
#include "app/state/cell.h"
#include "app/state/dialog_broker.h"
#include "app/state/list_model.h"

#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brisel {

class StateContainer;

namespace overwrite {

class RuleDialogModel;
class EditorSession;

// One row as the views read it; ids travel as text (a 64-bit id does not
// fit a QML number).
struct RuleRow {
    std::string ruleId;
    std::string action;   // the enumeration's name, e.g. "DOMAIN_SUFFIX"
    std::string content;  // the rule set for RULE_SET
    std::string target;   // the sub-rule for SUB_RULE
    std::string status;   // ruleStatusName
    bool invalid = false;
    std::string invalidMessage;
    bool selected = false;
    int position = 0;  // ItemPosition: Start 0, Middle 1, End 2, StartAndEnd 3
    std::string rawValue;

    BRISEL_RECORD(RuleRow, (ruleId), (action), (content), (target), (status), (invalid), (invalidMessage),
                  (selected), (position), (rawValue))
};

// The group place of row `index` of `count`.
int rowPosition(std::size_t index, std::size_t count);

// Asks a question in the message dialog (title "tip", Cancel and Confirm):
// true for Confirm.
using Ask = std::function<QCoro::Task<DialogAnswer>(QString message)>;
// Shows a message with Confirm only.
using Tell = std::function<QCoro::Task<void>(QString message)>;

// The message dialog of the running client.
Ask clientAsk();
Tell clientTell();

// A fresh key for a page's transient set: microseconds then 8 letters.
std::string selectionKey();

class RuleListModel : public RecordListModel<RuleRow, std::string>, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY sourceChanged)
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY sourceChanged)
    Q_PROPERTY(bool matchAllowed READ matchAllowed NOTIFY sourceChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectionChanged)

  public:
    enum Kind { Global, ProfileAdded, ProfileCustom };
    Q_ENUM(Kind)

    struct Sources {
        std::shared_ptr<RuleList> rules;
        std::shared_ptr<Cell<OrderedSet<Json>>> selection;
        // The custom rules' lists to check against; none for the other two.
        std::shared_ptr<CellBase> dateCell;
        std::function<CustomOverwriteDate()> date;
        Ask ask;
        // Where a custom rule opens: none, the running client's container.
        StateContainer* container = nullptr;
    };

    explicit RuleListModel(QObject* parent = nullptr);
    ~RuleListModel() override;

    // The cells of the running client for `kind` and `profileId`.
    static Sources clientSources(StateContainer& container, Kind kind, std::int64_t profileId);
    void bind(Kind kind, std::int64_t profileId, Sources sources);

    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    QString profileId() const { return QString::number(profileId_); }
    void setProfileId(const QString& id);
    bool matchAllowed() const { return kind_ != ProfileCustom; }
    int selectedCount() const { return static_cast<int>(selection().size()); }
    bool selecting() const { return selectedCount() > 0; }

    // The rules in shown order.
    const std::vector<Rule>& rules() const { return rules_; }
    std::vector<std::int64_t> selection() const;

    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    // The back action: empties a selection and answers true; false when
    // there was none (the page may go).
    Q_INVOKABLE bool back();
    // A step of a drag: shown at once, nothing written.
    Q_INVOKABLE bool move(int from, int to);
    // The drop: the rule at `from` of the stored list goes to `to` (its final
    // place), writing one order key.
    Q_INVOKABLE void commitMove(int from, int to);
    // Asks, then deletes the selection.
    Q_INVOKABLE void requestDelete();
    QCoro::Task<bool> deleteSelected();
    // The dialog's rule stored: replaced in place, or a new one at the top.
    Q_INVOKABLE void putFromDialog(brisel::overwrite::RuleDialogModel* dialog);
    PendingWrite put(Rule rule);
    // The rule editor over the rule of `row` (-1: a new rule), kept until
    // its sheet releases it. Custom rules only.
    Q_INVOKABLE brisel::overwrite::EditorSession* openEditor(int row);
    Q_INVOKABLE QString invalidMessage(int row) const;

    void classBegin() override {}
    void componentComplete() override;

  signals:
    void sourceChanged();
    void selectionChanged();

  private:
    void attach();
    void refresh();
    // Shows rules_ as rows.
    void show();
    void setSelection(const std::vector<std::int64_t>& ids);

    Kind kind_ = Global;
    std::int64_t profileId_ = 0;
    bool complete_ = false;
    bool bound_ = false;
    Sources sources_;
    std::vector<Rule> rules_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace overwrite
}  // namespace brisel
