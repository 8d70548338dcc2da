/*
 * Connects settings, stored profiles and transient state to the inputs of a setup. A change in a
 * source passes through a narrow projection, then to the derived cells or to an asynchronous cell
 * that loads again. Each family builds a member per key, and a member that reads another member
 * captures its handle, so the source lives at least as long as its reader. Source lists are
 * written by hand beside the functions and must name what those read. The settings, transient
 * cells, database cells and database are held by reference and must outlive this object.
 */
#include "app/providers/setup_state_cells.h"

#include "app/core/core_controller.h"
#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/providers/derived_state.h"

#include <QCoro/QCoroFuture>

namespace brisel {

namespace {

// The fields of a profile that a setup's inputs depend on: whether it
// exists, its script id, its last update, its overwrite type.
using OverwriteFields = VM4<bool, std::optional<std::int64_t>, std::optional<std::int64_t>, OverwriteType>;

// Reduces a profile to the four values compared for a reload. The leading flag tells a missing
// profile from an existing one of standard type with no script and no update, which would
// otherwise give equal fields.
OverwriteFields overwriteFieldsOf(const std::optional<Profile>& profile) {
    if (!profile) return {false, std::nullopt, std::nullopt, OverwriteType::standard};
    return {true, profile->scriptId, lastUpdateMilliseconds(*profile), profile->overwriteType};
}

// Reads the database for one setup's overwrite: the rows are read once,
// not watched. Without a profile (no id, or no profile has it) the lists
// stay empty.
QCoro::Task<SetupState> loadSetupState(db::Database& database, SetupState state, bool profileExists,
                                       std::optional<std::int64_t> scriptId) {
    // `state` arrives with the profile fields and DNS values already filled in, so this early
    // answer is still a complete input, only without rows.
    if (!state.profileId || !profileExists) co_return state;
    const std::int64_t id = *state.profileId;
    // Only the rows of the chosen overwrite type are read; the other lists keep their defaults.
    // With type custom, for example, `rules` and `proxyGroups` are filled while `addedRules` and
    // `script` stay untouched.
    switch (state.overwriteType) {
        case OverwriteType::standard: {
            auto reading = database.rulesDao().queryAddedRules(id).get();
            state.addedRules = co_await reading;
            break;
        }
        case OverwriteType::custom: {
            auto readingRules = database.rulesDao().queryProfileCustomRules(id).get();
            state.rules = co_await readingRules;
            auto readingGroups = database.proxyGroupsDao().query(id).get();
            state.proxyGroups = co_await readingGroups;
            break;
        }
        case OverwriteType::script:
            // A profile of script type may have no script chosen; `script` then keeps its default
            // and the load still succeeds.
            if (scriptId) {
                auto reading = database.scriptsDao().get(*scriptId).get();
                state.script = co_await reading;
            }
            break;
    }
    co_return state;
}

}  // namespace

// The initialisers run in the order of declaration in the class, so the projections exist before
// the cells that read them. The family factories run later, when a key is watched, and may use any
// member through `this`.
SetupStateCells::SetupStateCells(SettingsCells& settings, TransientCells& transient,
                                 DatabaseCells& databaseCells, db::Database& database, SetupStateHooks hooks,
                                 QObject* parent)
    : QObject(parent),
      settings_(settings),
      transient_(transient),
      databaseCells_(databaseCells),
      database_(database),
      hooks_(std::move(hooks)),
      routeMode_("routeMode", [&settings] { return settings.networkSetting.value().routeMode; },
                 {&settings.networkSetting}),
      systemProxyPart_(
          "systemProxyPart",
          [&settings] {
              // The pair is positional: `a` is the system proxy switch and `b` the bypass list,
              // and `proxyState` reads them by those letters. Swapping or inserting a field here
              // means changing it there too.
              const NetworkProps& network = settings.networkSetting.value();
              return VM2<bool, std::vector<std::string>>{network.systemProxy, network.bypassDomain};
          },
          {&settings.networkSetting}),
      mixedPort_("mixedPort", [&settings] { return settings.patchTandrelConfig.value().mixedPort; },
                 {&settings.patchTandrelConfig}),
      dns_("dns", [&settings] { return settings.patchTandrelConfig.value().dns; },
           {&settings.patchTandrelConfig}),
      running_("running", [&transient] { return transient.runTime.value().has_value(); },
               {&transient.runTime}),
      currentProfile("currentProfileProvider",
                     [&settings, &databaseCells]() -> std::optional<Profile> {
                         // Both the id and the profile list are sources, so choosing another
                         // profile and editing the chosen one each update this cell.
                         const auto& id = settings.currentProfileId.value();
                         if (!id) return std::nullopt;
                         return getProfile(databaseCells.profiles().value(), *id);
                     },
                     {&settings.currentProfileId, &databaseCells.profiles()}),
      updateParams(
          "updateParamsProvider",
          [this] { return updateParamsOf(settings_.patchTandrelConfig.value(), routeMode_.value()); },
          {&settings.patchTandrelConfig, &routeMode_}),
      isStart("isStartProvider", [this] { return running_.value(); }, {&running_}),
      suspend("suspendProvider",
              [&settings, &transient] {
                  // Depends on the network name alone, not on whether the proxy runs; `proxyState`
                  // combines the two.
                  return suspendedOn(settings.excludeSSIDs.value(), transient.currentSSID.value());
              },
              {&settings.excludeSSIDs, &transient.currentSSID}),
      proxyState("proxyStateProvider",
                 [this] {
                     ProxyState state;
                     // Differs from the `isStart` cell, which ignores suspension: running on an
                     // excluded network gives `isStart` true there and false here. The port and
                     // the bypass list are filled in either way.
                     state.isStart = running_.value() && !suspend.value();
                     state.systemProxy = systemProxyPart_.value().a;
                     state.bassDomain = systemProxyPart_.value().b;
                     state.port = mixedPort_.value();
                     return state;
                 },
                 {&suspend, &running_, &systemProxyPart_, &mixedPort_}),
      profile("profileProvider",
              [&databaseCells](const QString& name, const std::optional<std::int64_t>& id) {
                  // The key is captured by copy, because the cell recomputes long after this
                  // factory has returned. A member for no id is valid and stays empty.
                  return std::make_unique<ProfileCell>(
                      name,
                      [&databaseCells, id]() -> std::optional<Profile> {
                          if (!id) return std::nullopt;
                          return getProfile(databaseCells.profiles().value(), *id);
                      },
                      std::vector<const CellBase*>{&databaseCells.profiles()});
              }),
      tandrelConfig("tandrelConfigProvider",
                    [this](const QString& name, const std::int64_t& id) {
                        // The hook is copied when the member is made, so the member does not reach
                        // back into this object to load. An empty hook falls back to the
                        // process-wide controller, which is looked up at each load rather than
                        // here.
                        auto getConfig = hooks_.getConfig;
                        if (!getConfig) {
                            getConfig = [](std::int64_t profileId) {
                                return coreController().getConfig(profileId);
                            };
                        }
                        return std::make_unique<TandrelConfigCell>(
                            name, [getConfig, id]() -> QCoro::Task<TandrelConfig> {
                                // The captures are used only in this line, before the first
                                // suspension; what follows works on locals kept in the coroutine's
                                // frame. An exception from the request or from the conversion
                                // below leaves through the task.
                                auto asking = getConfig(id);
                                const Json reply = co_await asking;
                                co_return TandrelConfig::fromJson(reply);
                            });
                    }),
      setupState("setupStateProvider",
                 [this](const QString& name, const std::optional<std::int64_t>& id) {
                     // The profile is watched through a second cell holding only its overwrite
                     // fields, so a change to any other profile field starts no database read. The
                     // handles form a chain: the loader keeps `fields`, and `fields` keeps
                     // `profileCell`.
                     auto profileCell = profile.watch(id);
                     auto fields = std::make_shared<DerivedCell<OverwriteFields>>(
                         name + QStringLiteral("#overwrite"),
                         [profileCell] { return overwriteFieldsOf(profileCell->value()); },
                         std::vector<const CellBase*>{profileCell.get()});
                     // Plain references let the loader do without `this`. They point to the
                     // database, the settings and a projection of this object, all of which must
                     // outlive the member.
                     db::Database& db = database_;
                     const Cell<bool>& overrideDns = settings_.overrideDns;
                     const DerivedCell<Dns>& dns = dns_;
                     // The loader is an ordinary function, not a coroutine: it reads the cells at
                     // once and hands copies to `loadSetupState`. This matters because `f` refers
                     // to the value inside the cell, which may change while the database is being
                     // read. Such a change also invalidates the member, so it loads again with the
                     // new fields.
                     auto loader = [&db, &overrideDns, &dns, id, fields]() {
                         const OverwriteFields& f = fields->value();
                         SetupState state;
                         state.profileId = id;
                         state.profileLastUpdateDate = f.c;
                         state.overwriteType = f.d;
                         state.overrideDns = overrideDns.value();
                         state.dns = dns.value();
                         return loadSetupState(db, std::move(state), f.a, f.b);
                     };
                     // The raw pointer to `fields` stays valid because the loader holds its own
                     // shared handle. The sources listed are exactly the three cells the loader
                     // reads; database rows are not among them, so an edited rule alone does not
                     // start a load.
                     return std::make_unique<WatchingAsyncCell<SetupState>>(
                         name, std::move(loader),
                         std::vector<const CellBase*>{fields.get(), &settings_.overrideDns, &dns_});
                 }),
      overwriteType("overwriteTypeProvider",
                    [this](const QString& name, const std::optional<std::int64_t>& id) {
                        auto profileCell = profile.watch(id);
                        return std::make_unique<DerivedCell<OverwriteType>>(
                            name,
                            [profileCell] {
                                // No profile answers the standard type, the same default that
                                // `overwriteFieldsOf` gives to a setup.
                                const auto& p = profileCell->value();
                                return p ? p->overwriteType : OverwriteType::standard;
                            },
                            std::vector<const CellBase*>{profileCell.get()});
                    }),
      customOverwriteDate("customOverwriteDateProvider",
                          [this](const QString& name, const std::int64_t& id) {
                              // Combines two asynchronous sources of the same profile, the core's
                              // parse and the stored groups, and follows both. Until the groups
                              // have first loaded they count as an empty list, so validity tests
                              // can answer differently once loading ends.
                              auto config = tandrelConfig.watch(id);
                              auto groups = databaseCells_.proxyGroups().watch(id);
                              return std::make_unique<DerivedCell<CustomOverwriteDate>>(
                                  name,
                                  [config, groups] {
                                      // While loading or failed, the lists of the last
                                      // configuration loaded.
                                      return customOverwriteDateOf(
                                          config->value().data,
                                          groups->value().data.value_or(std::vector<ProxyGroup>{}));
                                  },
                                  std::vector<const CellBase*>{config.get(), groups.get()});
                          }),
      customOverwriteTargetIsValid(
          "customOverwriteTargetIsValidProvider",
          [this](const QString& name, const std::pair<std::int64_t, std::optional<std::string>>& key) {
              // The first half of the key picks the profile's lists and the second is the value to
              // test, moved into a capture of its own so that the test does not refer to the key.
              // The next three families follow the same pattern.
              return validity(name, key.first, [target = key.second](const CustomOverwriteDate& d) {
                  return targetIsValid(d, target);
              });
          }),
      customOverwriteProxyProviderIsValid(
          "customOverwriteProxyProviderIsValidProvider",
          [this](const QString& name, const std::pair<std::int64_t, std::optional<std::string>>& key) {
              return validity(name, key.first, [provider = key.second](const CustomOverwriteDate& d) {
                  return proxyProviderIsValid(d, provider);
              });
          }),
      customOverwriteUseIsValid(
          "customOverwriteUseIsValidProvider",
          [this](const QString& name, const std::pair<std::int64_t, std::vector<std::string>>& key) {
              return validity(name, key.first, [names = key.second](const CustomOverwriteDate& d) {
                  return useIsValid(d, names);
              });
          }),
      customOverwriteProxiesIsValid(
          "customOverwriteProxiesIsValidProvider",
          [this](const QString& name, const std::pair<std::int64_t, std::vector<std::string>>& key) {
              return validity(name, key.first, [names = key.second](const CustomOverwriteDate& d) {
                  return proxiesIsValid(d, names);
              });
          }),
      customOverwriteGroupIsValid(
          "customOverwriteGroupIsValidProvider",
          [this](const QString& name, const std::pair<std::int64_t, std::string>& key) {
              // Parsed once when the member is made; later changes to the lists reuse this
              // `group`. An edited group has another JSON text and so gets another member.
              const ProxyGroup group = ProxyGroup::fromJson(Json::parse(key.second));
              return validity(name, key.first,
                              [group](const CustomOverwriteDate& d) { return groupIsValid(d, group); });
          }) {}

SetupStateCells::~SetupStateCells() = default;

// Shared by the five validity families. Only the editor lists are watched, so `test` must depend
// on nothing but its argument and values it captured by copy; anything else could change without
// the answer being recomputed. The captured `date` handle keeps the lists' cell alive for as long
// as the validity cell.
std::unique_ptr<DerivedCell<bool>> SetupStateCells::validity(
    const QString& name, std::int64_t profileId, std::function<bool(const CustomOverwriteDate&)> test) {
    auto date = customOverwriteDate.watch(profileId);
    return std::make_unique<DerivedCell<bool>>(
        name, [date, test = std::move(test)] { return test(date->value()); },
        std::vector<const CellBase*>{date.get()});
}

// Holds a handle until the member has settled, so the load is not dropped halfway. If an input
// changes meanwhile and the member is loading again, the wait goes on to the newer result. A
// failed load reaches the caller as a `std::runtime_error` with the cell's error text.
QCoro::Task<SetupState> SetupStateCells::readSetupState(std::optional<std::int64_t> profileId) {
    std::shared_ptr<AsyncCell<SetupState>> cell = setupState.watch(profileId);
    // The handle moves into the waiting coroutine's parameter, which owns it across every
    // suspension and lets it go at the end.
    auto settling = settledValue(std::move(cell));
    co_return co_await settling;
}

}  // namespace brisel
