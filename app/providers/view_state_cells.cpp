/*
 * Combines settings, profiles, groups and transient cells into the values that the navigation, the
 * dashboard, the tray and the colour schemes are drawn from. Each derived cell pairs a function
 * with the list of cells it reads. Small private cells first pick a few fields out of a large one,
 * and wider cells such as `trayState` are put together from these. Two families build a derived
 * cell per key, one for hot keys and one for colour schemes. The conversions at the end turn a
 * variant into a colour scheme key and a key into text.
 */
#include "app/providers/view_state_cells.h"

#include "app/desktop/navigation.h"
#include "app/providers/derived_state.h"

#include <QJsonValue>

#include <algorithm>

namespace brisel {

namespace {

// Linear search by `==`; an empty list answers false.
template <class T>
bool contains(const std::vector<T>& items, const T& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

// The functions keep references to the cells passed in, so those have to outlive this object. When
// a function starts to read another cell, add that cell to the list in braces after it, since that
// list is what declares the dependency.
ViewStateCells::ViewStateCells(SettingsCells& settings, TransientCells& transient, Profiles& profiles,
                               SetupStateCells& setup, ProxiesStateCells& proxies, AppearanceSeeds seeds,
                               QObject* parent)
    : QObject(parent),
      seeds_(std::move(seeds)),
      openLogs_("openLogs", [&settings] { return settings.appSetting.value().openLogs; },
                {&settings.appSetting}),
      hasProfiles_("hasProfiles", [&profiles] { return !profiles.value().empty(); }, {&profiles}),
      hasGroups_("hasGroups", [&proxies] { return !proxies.currentGroupsState.value().value.empty(); },
                 {&proxies.currentGroupsState}),
      systemProxy_("systemProxy", [&settings] { return settings.networkSetting.value().systemProxy; },
                   {&settings.networkSetting}),
      trayCoreOptions_(
          "trayCoreOptions",
          [&settings] {
              // `trayState` reads these three back in the same order, as mode, port and tunnel
              // switch; a change of order here has to be made there too.
              const PatchTandrelConfig& options = settings.patchTandrelConfig.value();
              return VM3<Mode, std::int64_t, bool>{options.mode, options.mixedPort, options.tun.enable};
          },
          {&settings.patchTandrelConfig}),
      trayAppSettings_("trayAppSettings",
                       [&settings] {
                           // The order matters here as well: `trayState` takes them as auto
                           // launch, locale and tray title.
                           const AppSettingProps& app = settings.appSetting.value();
                           return VM3<bool, std::optional<std::string>, bool>{app.autoLaunch, app.locale,
                                                                              app.showTrayTitle};
                       },
                       {&settings.appSetting}),
      themeSeed_(
          "themeSeed",
          [&settings] {
              const ThemeProps& theme = settings.themeSetting.value();
              return VM2<std::optional<std::int64_t>, SchemeVariant>{theme.primaryColor, theme.schemeVariant};
          },
          {&settings.themeSetting}),
      trayGroups_("trayGroups", [&transient] { return withoutSelections(transient.groups.value()); },
                  {&transient.groups}),
      navigationItemsState(
          "navigationItemsStateProvider",
          [this, &transient] {
              // Before start-up ends a profile promises groups; after it,
              // only the groups of the outbound mode count.
              const bool hasProxies = transient.init.value() ? hasGroups_.value() : hasProfiles_.value();
              // With one profile and no groups yet, `hasProxies` is true during start-up and turns
              // false once `init` is true, until groups arrive.
              return NavigationItemsState{Navigation::getItems(hasProxies, openLogs_.value())};
          },
          {&openLogs_, &hasProfiles_, &hasGroups_, &transient.init}),
      moreToolsSelectorState("moreToolsSelectorStateProvider",
                             [this, &transient] {
                                 MoreToolsSelectorState state;
                                 const bool mobile = transient.viewMode.value() == ViewMode::mobile;
                                 for (const auto& item : navigationItemsState.value().value) {
                                     // An item marked both `more` and `desktop` is listed in the
                                     // mobile view only; one marked `more` without `desktop` is
                                     // listed in every view mode; one without `more` is left out.
                                     if (contains(item.modes, NavigationItemMode::more) &&
                                         (!contains(item.modes, NavigationItemMode::desktop) || mobile)) {
                                         state.navigationItems.push_back(item);
                                     }
                                 }
                                 return state;
                             },
                             {&transient.viewMode, &navigationItemsState}),
      dashboardState("dashboardStateProvider",
                     [&settings] { return DashboardState{settings.appSetting.value().dashboardWidgets}; },
                     {&settings.appSetting}),
      hasNetworkDetection_("hasNetworkDetection",
                           [this] {
                               // Reduces the widget list to one yes or no, which is all that
                               // `checkIp` needs of the dashboard.
                               return contains(dashboardState.value().dashboardWidgets,
                                               DashboardWidget::networkDetection);
                           },
                           {&dashboardState}),
      checkIp("checkIpProvider",
              [this, &transient] {
                  // The counter is part of the value, so going from 3 to 4 gives a different
                  // triple even while both flags stay the same. That is how `add` on `checkIpNum`
                  // shows up here.
                  return VM3<bool, std::int64_t, bool>{transient.init.value(), transient.checkIpNum.value(),
                                                       hasNetworkDetection_.value()};
              },
              {&transient.init, &transient.checkIpNum, &hasNetworkDetection_}),
      profilesState("profilesStateProvider",
                    [&settings, &profiles] {
                        // Pairs the list with the current id as they stand; whether the id is in
                        // the list is not checked here.
                        return ProfilesState{profiles.value(), settings.currentProfileId.value()};
                    },
                    {&settings.currentProfileId, &profiles}),
      trayState("trayStateProvider",
                [this, &setup, &transient, &proxies] {
                    TrayInputs inputs;
                    // Suspension on an excluded network leaves the tray's switch on.
                    inputs.running = setup.isStart.value();
                    inputs.systemProxy = systemProxy_.value();
                    inputs.mode = trayCoreOptions_.value().a;
                    inputs.port = trayCoreOptions_.value().b;
                    inputs.tunEnable = trayCoreOptions_.value().c;
                    inputs.autoLaunch = trayAppSettings_.value().a;
                    inputs.locale = trayAppSettings_.value().b;
                    inputs.showTrayTitle = trayAppSettings_.value().c;
                    inputs.brightness = transient.systemBrightness.value();
                    // The groups of the outbound mode, from the tray's own
                    // projections: a mode change reaches the tray once.
                    inputs.groups = currentGroupsStateOf(inputs.mode, trayGroups_.value()).value;
                    // `trayGroups_` passes the groups through `withoutSelections`, so the
                    // selections are handed over separately in this map.
                    inputs.selectedMap = proxies.selectedMap.value();
                    return trayStateOf(inputs);
                },
                {&setup.isStart, &systemProxy_, &trayCoreOptions_, &trayAppSettings_,
                 &transient.systemBrightness, &trayGroups_, &proxies.selectedMap}),
      overlayTopOffset("overlayTopOffsetProvider", 96.0),
      getHotKeyAction("getHotKeyActionProvider",
                      [&settings](const QString& name, const HotAction& action) {
                          // `action` is captured by value because the inner function runs after
                          // this reference parameter is gone.
                          return std::make_unique<DerivedCell<HotKeyAction>>(
                              name,
                              [&settings, action] {
                                  // The first binding for the action wins if the list holds
                                  // several.
                                  for (const auto& binding : settings.hotKeyActions.value()) {
                                      if (binding.action == action) return binding;
                                  }
                                  // With no binding stored, the answer is one built from the
                                  // action alone, so a reader gets a value for every action.
                                  return HotKeyAction(action);
                              },
                              std::vector<const CellBase*>{&settings.hotKeyActions});
                      }),
      genColorScheme("genColorSchemeProvider", [this](const QString& name, const ColorSchemeKey& key) {
          // The key is copied into the function for later runs. `themeSeed_` is the one cell
          // listed; the key and `seeds_` are plain values.
          return std::make_unique<DerivedCell<color::ColorScheme>>(
              name,
              [this, key] {
                  // The pair is a temporary holding copies; binding it to a const reference keeps
                  // it alive to the end of the function.
                  const auto& [themeColor, variant] = std::pair(themeSeed_.value().a, themeSeed_.value().b);
                  // `fromRgba` keeps the alpha byte, which the `QColor` constructor taking a
                  // `QRgb` would ignore.
                  const std::optional<QColor> given =
                      key.color ? std::optional(QColor::fromRgba(*key.color)) : std::nullopt;
                  // Only gathers the candidates; `schemeSeedOf` picks among the key's colour, the
                  // theme colour and the two start seeds.
                  const QColor seed =
                      schemeSeedOf(given, key.ignoreConfig, themeColor, seeds_.palettePrimary, seeds_.accent);
                  return colorSchemeOf(seed, key.brightness, variant);
              },
              std::vector<const CellBase*>{&themeSeed_});
      }) {}

ViewStateCells::~ViewStateCells() = default;

// Accepts a map with `brightness`, `color` and `ignoreConfig`, or a bare brightness. None means
// the key could not be read.
std::optional<ColorSchemeKey> FamilyKey<ColorSchemeKey>::fromVariant(const QVariant& v) {
    ColorSchemeKey key;
    // Starts as the whole variant, so a bare brightness takes the same path below as the map's
    // entry.
    QVariant brightness = v;
    if (v.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = v.toMap();
        brightness = map.value(QStringLiteral("brightness"));
        const QVariant color = map.value(QStringLiteral("color"));
        // An absent or null colour is valid and leaves `key.color` empty; a colour that is present
        // but unreadable rejects the whole key.
        if (color.isValid() && !color.isNull()) {
            if (color.typeId() == QMetaType::QColor) {
                key.color = color.value<QColor>().rgba();
            } else if (color.typeId() == QMetaType::QString) {
                // Text without alpha becomes opaque: `#ff0000` is stored as 0xffff0000, the same
                // key as a `QColor` of pure red.
                const QColor parsed = QColor::fromString(color.toString());
                if (!parsed.isValid()) return std::nullopt;
                key.color = parsed.rgba();
            } else {
                bool ok = false;
                // Read as 64 bits because an opaque colour does not fit a signed 32-bit number:
                // 0xff112233 is 4279312947.
                const qlonglong value = color.toLongLong(&ok);
                if (!ok) return std::nullopt;
                // Keeps the low 32 bits, so a colour that arrives as a negative number works too:
                // -1 becomes 0xffffffff.
                key.color = static_cast<std::uint32_t>(value);
            }
        }
        // A missing entry is an invalid variant, which `toBool` reads as false.
        key.ignoreConfig = map.value(QStringLiteral("ignoreConfig")).toBool();
    }
    // Brightness is the one required part: text that matches no enum value rejects the key,
    // whatever the colour was.
    auto parsed = enumFromText<Brightness>(brightness.toString().toStdString());
    if (!parsed) return std::nullopt;
    key.brightness = *parsed;
    return key;
}

// Writes all three fields, so that keys differing in any one of them give different texts. A key
// without a colour shows `null` in its place.
QString FamilyKey<ColorSchemeKey>::text(const ColorSchemeKey& key) {
    // Padded to eight hex digits so that the alpha byte stays visible: 0x00ff0000 gives
    // `#00ff0000`, not the shorter `#ff0000`.
    const QString color =
        key.color ? QStringLiteral("#%1").arg(*key.color, 8, 16, QLatin1Char('0')) : QStringLiteral("null");
    return QString::fromStdString(std::string(enumText(key.brightness))) + QStringLiteral(", color: ") +
           color + QStringLiteral(", ignoreConfig: ") +
           (key.ignoreConfig ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace brisel
