#pragma once

// The cells the proxies view, its cards, the tray and the group refresh read
// of the running core's groups: the groups of the outbound mode (without
// their current selections, so a selection alone changes no list), the same
// filtered by a search text, the tab and list inputs, the user's choice and
// the finally selected proxy per group, the test URL and delay that apply to
// a proxy, the text under a proxy's name, and the refresh trigger.
//
// Per-key cells (a group, a proxy, a search text) live while a handle lives
// and each follows only its own entry, so a change in one group or one delay
// reaches only the cards that show it.

#include "app/models/core_data.h"
#include "app/models/selected_proxy_state.h"
#include "app/models/view_state.h"
#include "app/providers/family_keys.h"
#include "app/providers/record_variant.h"
#include "app/providers/settings_cells.h"
#include "app/providers/setup_state_cells.h"
#include "app/providers/transient_cells.h"
#include "app/state/cell.h"
#include "app/state/family.h"
#include "app/tasks/proxy_groups.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brisel {

class ProxiesStateCells : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisel::CellBase* selectedMap READ selectedMapCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* unfoldSet READ unfoldSetCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* currentGroupsState READ currentGroupsStateCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* proxiesListState READ proxiesListStateCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* proxiesTabState READ proxiesTabStateCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* proxiesTabControllerState READ proxiesTabControllerStateCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* needUpdateGroups READ needUpdateGroupsCell CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* filterGroupsState READ filterGroupsStateFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* proxyName READ proxyNameFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* selectedProxyName READ selectedProxyNameFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* realSelectedProxyState READ realSelectedProxyStateFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* realTestUrl READ realTestUrlFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* delay READ delayFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* proxyDesc READ proxyDescFamily CONSTANT)

  public:
    ProxiesStateCells(SettingsCells& settings, TransientCells& transient, SetupStateCells& setup,
                      QObject* parent = nullptr);
    ~ProxiesStateCells() override;

  private:
    // Projections.
    DerivedCell<Mode> mode_;
    DerivedCell<std::vector<Group>> groupsWithoutSelections_;
    DerivedCell<ProxyCardType> cardType_;
    DerivedCell<std::optional<std::string>> currentGroupName_;
    // The proxies page's search text, held for the life of these cells.
    std::shared_ptr<Cell<std::string>> query_;

  public:
    // The current profile's choice per group; empty without one.
    DerivedCell<SelectedMap> selectedMap;
    DerivedCell<OrderedSet<std::string>> unfoldSet;
    DerivedCell<GroupsState> currentGroupsState;

  private:
    // The current groups after the search, filtered once for both layouts.
    DerivedCell<GroupsState> searchedGroups_;

  public:
    DerivedCell<ProxiesListState> proxiesListState;
    DerivedCell<ProxiesTabState> proxiesTabState;
    // The tab names in order and the current tab.
    DerivedCell<VM2<std::vector<std::string>, std::optional<std::string>>> proxiesTabControllerState;
    // On the proxies page; the sort counter; the sort order.
    DerivedCell<VM3<bool, std::int64_t, ProxiesSortType>> needUpdateGroups;

    // By search text.
    Family<std::string, DerivedCell<GroupsState>> filterGroupsState;
    // By group name: the user's choice.
    Family<std::string, DerivedCell<std::optional<std::string>>> proxyName;
    // By group name: the name the group stands for; none for no such group.
    Family<std::string, DerivedCell<std::optional<std::string>>> selectedProxyName;
    // By proxy or group name: the proxy the selections finally reach.
    Family<std::string, DerivedCell<SelectedProxyState>> realSelectedProxyState;
    // By given test URL (none: the setting's).
    Family<std::optional<std::string>, DerivedCell<std::string>> realTestUrl;
    // By (proxy name, test URL).
    Family<std::pair<std::string, std::optional<std::string>>, DerivedCell<std::optional<std::int64_t>>>
        delay;
    // By (proxy name, proxy type).
    Family<std::pair<std::string, std::string>, DerivedCell<std::string>> proxyDesc;

    std::shared_ptr<DerivedCell<std::string>> watchProxyDesc(const Proxy& proxy) {
        return proxyDesc.watch({proxy.name, proxy.type});
    }

  private:
    CellBase* selectedMapCell() { return &selectedMap; }
    CellBase* unfoldSetCell() { return &unfoldSet; }
    CellBase* currentGroupsStateCell() { return &currentGroupsState; }
    CellBase* proxiesListStateCell() { return &proxiesListState; }
    CellBase* proxiesTabStateCell() { return &proxiesTabState; }
    CellBase* proxiesTabControllerStateCell() { return &proxiesTabControllerState; }
    CellBase* needUpdateGroupsCell() { return &needUpdateGroups; }
    FamilyBase* filterGroupsStateFamily() { return &filterGroupsState; }
    FamilyBase* proxyNameFamily() { return &proxyName; }
    FamilyBase* selectedProxyNameFamily() { return &selectedProxyName; }
    FamilyBase* realSelectedProxyStateFamily() { return &realSelectedProxyState; }
    FamilyBase* realTestUrlFamily() { return &realTestUrl; }
    FamilyBase* delayFamily() { return &delay; }
    FamilyBase* proxyDescFamily() { return &proxyDesc; }
};

}  // namespace brisel
