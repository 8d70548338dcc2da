/*
 * Builds the proxies page's view state as a graph of derived cells over the settings, transient
 * and setup cells. The groups pass along a chain: selections are stripped, the mode picks the
 * visible groups, the search text filters them, and the list and tab states add folding, current
 * group and card type. Lookups that depend on an argument, such as a proxy's delay or description,
 * are families, whose factories make a cell for a key. Every cell a compute function reads also
 * stands in that cell's source list, and the two have to be changed together.
 */
#include "app/providers/proxies_state_cells.h"

#include "app/providers/derived_state.h"
#include "app/tasks/proxy_groups.h"

namespace brisel {

// The compute functions keep references to the three cell sets and to this object, so the sets
// must outlive it. Members are initialised in the order of their declaration, not the order
// written here: query_ has to be declared before searchedGroups_, whose source list already calls
// query_.get().
ProxiesStateCells::ProxiesStateCells(SettingsCells& settings, TransientCells& transient,
                                     SetupStateCells& setup, QObject* parent)
    : QObject(parent),
      mode_("mode", [&settings] { return settings.patchTandrelConfig.value().mode; },
            {&settings.patchTandrelConfig}),
      groupsWithoutSelections_("groupsWithoutSelections",
                               [&transient] { return withoutSelections(transient.groups.value()); },
                               {&transient.groups}),
      cardType_("cardType", [&settings] { return settings.proxiesStyleSetting.value().cardType; },
                {&settings.proxiesStyleSetting}),
      currentGroupName_("currentGroupName",
                        [&setup]() -> std::optional<std::string> {
                            // Without a current profile there is no group name, the same result as
                            // a profile that has none saved.
                            const auto& profile = setup.currentProfile.value();
                            return profile ? profile->currentGroupName : std::nullopt;
                        },
                        {&setup.currentProfile}),
      query_(transient.query.watch(QueryTag::proxies)),
      selectedMap("selectedMapProvider",
                  [&setup] {
                      const auto& profile = setup.currentProfile.value();
                      return profile ? profile->selectedMap : SelectedMap{};
                  },
                  {&setup.currentProfile}),
      unfoldSet("unfoldSetProvider",
                [&setup] {
                    const auto& profile = setup.currentProfile.value();
                    return profile ? profile->unfoldSet : OrderedSet<std::string>{};
                },
                {&setup.currentProfile}),
      currentGroupsState(
          "currentGroupsStateProvider",
          [this] { return currentGroupsStateOf(mode_.value(), groupsWithoutSelections_.value()); },
          {&mode_, &groupsWithoutSelections_}),
      searchedGroups_("searchedGroups",
                      [this] { return filterGroupsStateOf(currentGroupsState.value(), query_->value()); },
                      {query_.get(), &currentGroupsState}),
      proxiesListState("proxiesListStateProvider",
                       [this] {
                           // The search has already removed groups without a match: for the text
                           // "hk", a group of "HK 1" and "JP 1" keeps "HK 1", and a group holding
                           // just "JP 2" is gone. The unfold set is not filtered along with them,
                           // so it may name groups that are absent from the list.
                           ProxiesListState state;
                           state.groups = searchedGroups_.value().value;
                           state.currentUnfoldSet = unfoldSet.value();
                           state.proxyCardType = cardType_.value();
                           return state;
                       },
                       {&searchedGroups_, &unfoldSet, &cardType_}),
      proxiesTabState("proxiesTabStateProvider",
                      [this] {
                          ProxiesTabState state;
                          state.groups = searchedGroups_.value().value;
                          state.currentGroupName = currentGroupName_.value();
                          state.proxyCardType = cardType_.value();
                          return state;
                      },
                      {&searchedGroups_, &currentGroupName_, &cardType_}),
      proxiesTabControllerState("proxiesTabControllerStateProvider",
                                [this] {
                                    // Reduces the tab state to what decides the tabs: groups
                                    // "Auto" and "Media" with "Media" current give ({"Auto",
                                    // "Media"}, "Media"). A new card type recomputes this cell but
                                    // yields an equal pair.
                                    VM2<std::vector<std::string>, std::optional<std::string>> pair;
                                    for (const auto& group : proxiesTabState.value().groups)
                                        pair.a.push_back(group.name);
                                    // Passed on as saved, even when the search has taken that
                                    // group out of the names.
                                    pair.b = proxiesTabState.value().currentGroupName;
                                    return pair;
                                },
                                {&proxiesTabState}),
      needUpdateGroups("needUpdateGroupsProvider",
                       [&settings, &transient] {
                           // The page is reduced to a yes or no, so moving between two other pages
                           // leaves the value equal, while a sort number going from 3 to 4 or
                           // another sort type makes it differ.
                           return VM3<bool, std::int64_t, ProxiesSortType>{
                               transient.currentPageLabel.value() == PageLabel::proxies,
                               transient.sortNum.value(), settings.proxiesStyleSetting.value().sortType};
                       },
                       {&transient.currentPageLabel, &transient.sortNum, &settings.proxiesStyleSetting}),
      filterGroupsState(
          "filterGroupsStateProvider",
          [this](const QString& name, const std::string& text) {
              // Filters the mode's groups by the key's own text, independent of the page's search
              // query.
              return std::make_unique<DerivedCell<GroupsState>>(
                  name, [this, text] { return filterGroupsStateOf(currentGroupsState.value(), text); },
                  std::vector<const CellBase*>{&currentGroupsState});
          }),
      proxyName("proxyNameProvider",
                [this](const QString& name, const std::string& group) {
                    return std::make_unique<DerivedCell<std::optional<std::string>>>(
                        name,
                        [this, group]() -> std::optional<std::string> {
                            // find gives a null pointer for a group without an entry, which
                            // becomes none; an entry holding an empty name is still a value.
                            const std::string* choice = selectedMap.value().find(group);
                            return choice ? std::optional(*choice) : std::nullopt;
                        },
                        std::vector<const CellBase*>{&selectedMap});
                }),
      selectedProxyName("selectedProxyNameProvider",
                        [this, &transient](const QString& name, const std::string& group) {
                            // Watched once when the cell is made, and captured by value so that
                            // the handle lives as long as the function that reads it; the source
                            // list holds just a raw pointer.
                            auto choice = proxyName.watch(group);
                            return std::make_unique<DerivedCell<std::optional<std::string>>>(
                                name,
                                [&transient, choice, group] {
                                    // Looks in the core's own groups rather than the stripped
                                    // ones, because the group's current selection is needed beside
                                    // the user's choice.
                                    return selectedProxyNameOf(getGroup(transient.groups.value(), group),
                                                               choice->value());
                                },
                                std::vector<const CellBase*>{choice.get(), &transient.groups});
                        }),
      realSelectedProxyState("realSelectedProxyStateProvider",
                             [this, &transient](const QString& name, const std::string& proxy) {
                                 return std::make_unique<DerivedCell<SelectedProxyState>>(
                                     name,
                                     [this, &transient, proxy] {
                                         // Depends on both the core's selections and the profile's
                                         // choices, so a change in either can lead to a different
                                         // final proxy.
                                         return computeRealSelectedProxyState(proxy, transient.groups.value(),
                                                                              selectedMap.value());
                                     },
                                     std::vector<const CellBase*>{&transient.groups, &selectedMap});
                             }),
      realTestUrl(
          "realTestUrlProvider",
          [&settings](const QString& name, const std::optional<std::string>& given) {
              // The setting is a source even when the key carries a URL of its own; a change of
              // the setting then recomputes the same text. A key of none or of blanks falls back
              // to the setting.
              return std::make_unique<DerivedCell<std::string>>(
                  name,
                  [&settings, given] { return realTestUrlOf(given, settings.appSetting.value().testUrl); },
                  std::vector<const CellBase*>{&settings.appSetting});
          }),
      delay(
          "delayProvider",
          [this, &transient](const QString& name,
                             const std::pair<std::string, std::optional<std::string>>& key) {
              // The key is a proxy name and an optional test URL. For ("Auto", none), where "Auto"
              // ends at "HK 1", the delay is that of "HK 1", under the URL of the last group
              // passed or, if that has none, the app setting's.
              auto fallback = realTestUrl.watch(key.second);
              auto selection = realSelectedProxyState.watch(key.first);
              return std::make_unique<DerivedCell<std::optional<std::int64_t>>>(
                  name,
                  [&transient, fallback, selection] {
                      return delayOf(transient.delayDataSource.value(), selection->value(),
                                     fallback->value());
                  },
                  std::vector<const CellBase*>{fallback.get(), selection.get(), &transient.delayDataSource});
          }),
      proxyDesc("proxyDescProvider",
                [this, &transient](const QString& name, const std::pair<std::string, std::string>& key) {
                    // The key carries just a name and a type, so the other fields of this Proxy
                    // keep their defaults and proxyDescOf can rely on those two alone. It is built
                    // once and copied into the function, since the key belongs to the caller.
                    Proxy proxy;
                    proxy.name = key.first;
                    proxy.type = key.second;
                    return std::make_unique<DerivedCell<std::string>>(
                        name,
                        [this, &transient, proxy] {
                            return proxyDescOf(proxy, transient.groups.value(), selectedMap.value());
                        },
                        std::vector<const CellBase*>{&transient.groups, &selectedMap});
                }) {}

ProxiesStateCells::~ProxiesStateCells() = default;

}  // namespace brisel
