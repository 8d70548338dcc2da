#pragma once

// The proxies page's state in C++: the style flags, the search text, the
// shown groups as list models for both layouts, the tab layout's current
// tab and its locate and group test, the list layout's folding and scroll
// targets, the card taps and delay tests, and the view settings.
//
// The page's geometry comes in from QML (the width and the text heights);
// every offset and target is computed here (proxies_layout.h).

#include "app/models/core_data.h"
#include "app/state/cell.h"
#include "app/views/proxies/delay_tester.h"
#include "app/views/proxies/proxies_layout.h"
#include "app/views/proxies/proxies_models.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QQuickItem;

namespace brisel {

class StateContainer;
class CoreController;

class ProxiesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isTabStyle READ isTabStyle NOTIFY styleChanged)
    Q_PROPERTY(bool hasProviders READ hasProviders NOTIFY hasProvidersChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The view settings, by their values' names.
    Q_PROPERTY(QString styleType READ styleType NOTIFY styleChanged)
    Q_PROPERTY(QString sortType READ sortType NOTIFY styleChanged)
    Q_PROPERTY(QString layoutName READ layoutName NOTIFY styleChanged)
    Q_PROPERTY(QString cardType READ cardType NOTIFY styleChanged)
    Q_PROPERTY(QString iconStyle READ iconStyle NOTIFY styleChanged)
    // Geometry: the page width in, the columns and fixed heights out.
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY geometryChanged)
    Q_PROPERTY(int columns READ columns NOTIFY geometryChanged)
    Q_PROPERTY(double itemHeight READ itemHeight NOTIFY geometryChanged)
    Q_PROPERTY(double listHeaderHeight READ listHeaderHeight NOTIFY geometryChanged)
    Q_PROPERTY(brisel::ProxyGroupsModel* groups READ groups CONSTANT)
    Q_PROPERTY(brisel::ProxyListRowsModel* listRows READ listRows CONSTANT)
    // The tab pages that exist: the current one and its neighbours.
    Q_PROPERTY(brisel::ProxyTabPagesModel* tabPages READ tabPages CONSTANT)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(bool tabTesting READ tabTesting NOTIFY tabTestingChanged)
    // The list layout's keyboard cursor: a group's header (member -1) or
    // one of its members; no group before the first arrow key.
    Q_PROPERTY(QString cursorGroup READ cursorGroup NOTIFY listCursorChanged)
    Q_PROPERTY(int cursorMember READ cursorMember NOTIFY listCursorChanged)
    // Raised when the list layout's rows, offsets or selections change.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

  public:
    // Over the installed global state's container.
    explicit ProxiesViewModel(QObject* parent = nullptr);
    // Over `container`; delay tests ask `core` (none: the process-wide one).
    ProxiesViewModel(StateContainer& container, CoreController* core, QObject* parent = nullptr);
    ~ProxiesViewModel() override;

    bool isTabStyle() const;
    bool hasProviders() const;
    bool isLoading() const;
    QString query() const;
    void setQuery(const QString& text);
    QString styleType() const;
    QString sortType() const;
    QString layoutName() const;
    QString cardType() const;
    QString iconStyle() const;
    double viewWidth() const { return viewWidth_; }
    void setViewWidth(double width);
    int columns() const;
    double itemHeight() const;
    double listHeaderHeight() const;
    ProxyGroupsModel* groups() { return &groups_; }
    ProxyListRowsModel* listRows() { return &listRows_; }
    ProxyTabPagesModel* tabPages() { return &tabPages_; }
    int currentTab() const { return currentTab_; }
    bool tabTesting() const { return tabTesting_; }
    int revision() const { return revision_; }
    QString cursorGroup() const { return QString::fromStdString(cursor_.group); }
    int cursorMember() const { return cursor_.member; }

    // The one-line heights of body medium, body small, label small and
    // title medium at the current text scale.
    Q_INVOKABLE void setTextHeights(double bodyMedium, double bodySmall, double labelSmall,
                                    double titleMedium);
    // The members of a shown group for its tab's grid (made on first use,
    // kept while the group is shown).
    Q_INVOKABLE brisel::ProxyMembersModel* membersModel(const QString& group);
    // The user changed tabs: the group is stored on the profile after this
    // frame.
    Q_INVOKABLE void setCurrentTab(int index);
    Q_INVOKABLE QString currentGroupName() const;
    // Ctrl+Tab and Ctrl+Page Down show the next tab, Ctrl+Shift+Tab and
    // Ctrl+Page Up the one before, wrapping at the ends; false for other
    // keys.
    Q_INVOKABLE bool switchTabByKey(int key, int modifiers);

    // A tap on a card: stores the choice and asks the core after the
    // debounce; groups that cannot choose show a notice.
    Q_INVOKABLE void chooseProxy(const QString& group, const QString& proxy);
    Q_INVOKABLE void testProxy(const QString& group, const QString& proxy);
    // The shown members of the current tab; false when a test already runs.
    Q_INVOKABLE bool testCurrentGroup();
    // A list header's test; false while that header's test runs.
    Q_INVOKABLE bool testGroup(const QString& group);
    Q_INVOKABLE bool groupTesting(const QString& group) const;

    // The list layout.
    Q_INVOKABLE void toggleFold(const QString& group);
    Q_INVOKABLE void setListScroll(bool laidOut, double position, double maxExtent, double viewport);
    Q_INVOKABLE double groupOffset(const QString& group) const;
    // Where to jump before folding or unfolding `group`: null when its
    // header is visible.
    Q_INVOKABLE QVariant autoScrollTarget(const QString& group) const;
    Q_INVOKABLE double listLocateTarget(const QString& group) const;
    // The shown group whose section holds `position` (the pinned header).
    Q_INVOKABLE int groupAt(double position) const;
    // The pinned header at `position`: groupName, groupType, groupIcon,
    // selectedName, unfolded and shift (how far the next header pushes it
    // up); empty without groups.
    Q_INVOKABLE QVariantMap pinnedAt(double position) const;

    // An arrow key in the list layout moves the cursor (the first one puts
    // it on the header of the group at the top); false for other keys.
    Q_INVOKABLE bool moveListCursor(int key);
    // Where to scroll so the cursor's row shows whole under the pinned
    // header: null when it does.
    Q_INVOKABLE QVariant listCursorReveal() const;
    // Enter on a member card: chooses it. False on a header or without a
    // cursor.
    Q_INVOKABLE bool chooseAtListCursor();

    // The tab layout: null when the page does not scroll.
    Q_INVOKABLE QVariant tabLocateTarget(const QString& group, double maxExtent) const;
    // Sets `item`'s bool `property` once the frame under way has ended (at
    // the next turn of the event loop without a shown window): pages and
    // cards start loading after the frame that shows the change that made
    // them, so that frame never waits for them.
    Q_INVOKABLE void startAfterFrame(QQuickItem* item, const QString& property);
    // Scroll positions per profile and group, kept for the process's life.
    Q_INVOKABLE void saveTabScroll(const QString& group, double position);
    Q_INVOKABLE double tabScroll(const QString& group) const;

    // For tests: the shown groups' offsets in the list layout.
    const std::vector<double>& offsets() const { return offsets_; }
    DelayTester& tester() { return tester_; }

  signals:
    void styleChanged();
    void hasProvidersChanged();
    void loadingChanged();
    void queryChanged();
    void geometryChanged();
    void currentTabChanged();
    void tabTestingChanged();
    void revisionChanged();
    void listCursorChanged();
    void groupTestingChanged(const QString& group);
    // A short notice for the page (a group that cannot choose).
    void notice(const QString& text);

  private:
    void shownGroupsChanged();
    void rebuildListRows();
    void tabNamesChanged();
    void selectionsChanged();
    void scheduleDelayDiff();
    void diffDelays();
    const std::vector<Proxy>* shownMembers(const std::string& group) const;
    std::string scrollKey(const QString& group) const;

    StateContainer& container_;
    CoreController* core_;
    ProxiesLookup lookup_;
    ProxyGroupsModel groups_;
    ProxyListRowsModel listRows_;
    ProxyTabPagesModel tabPages_;
    std::map<std::string, std::unique_ptr<ProxyMembersModel>> members_;
    DelayTester tester_;
    std::shared_ptr<Cell<std::string>> query_;
    std::shared_ptr<CellBase> loading_;
    proxies::TextHeights heights_;
    double viewWidth_ = 0;
    proxies::ScrollState listScroll_;
    std::vector<double> offsets_;
    std::vector<proxies::GroupExtent> extents_;
    struct Cursor {
        std::string group;
        int member = -1;
        bool operator==(const Cursor&) const = default;
    };
    Cursor cursor_;
    void setCursor(Cursor cursor);
    // What the models were last built from, so an unrelated change of the
    // same cells (the current group stored on the profile) rebuilds nothing.
    struct ListInputs {
        int groupsRevision = -1;
        OrderedSet<std::string> unfolded;
        int columns = 0;
        proxies::TextHeights heights;
        ProxyCardType cardType = ProxyCardType::expand;
        // The list layout shows.
        bool list = false;
        bool operator==(const ListInputs&) const = default;
    };
    ListInputs listInputs_;
    int groupsRevision_ = 0;
    std::vector<std::string> tabNames_;
    int currentTab_ = 0;
    bool tabTesting_ = false;
    int revision_ = 0;
    std::set<std::string> testingGroups_;
    DelayMap lastDelays_;
    bool delayDiffPending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
