#pragma once

// The cells the shell, the tray, the tools pages, the dashboard, the
// profiles view, the hot-key view and the theme read: the navigation items
// and the more-tools list, the dashboard's cards, the public-address check
// trigger, the profiles with the current id, the tray menu's inputs, a
// hot-key binding per action, the generated colour schemes and the status
// overlay's offset.

#include "app/color/color_scheme.h"
#include "app/models/hot_key_action.h"
#include "app/models/navigation_state.h"
#include "app/models/view_state.h"
#include "app/providers/database_cells.h"
#include "app/providers/family_keys.h"
#include "app/providers/proxies_state_cells.h"
#include "app/providers/record_variant.h"
#include "app/providers/settings_cells.h"
#include "app/providers/setup_state_cells.h"
#include "app/providers/transient_cells.h"
#include "app/state/cell.h"
#include "app/state/family.h"

#include <QColor>
#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

template <>
struct VariantOf<color::ColorScheme> {
    static QVariant make(const color::ColorScheme& scheme) { return QVariant::fromValue(scheme); }
};

// The platform's colours that seed a scheme when the theme gives none.
struct AppearanceSeeds {
    // The platform palette's primary colour: on this desktop the palette's
    // highlight colour when the platform theme sets one
    // (`color::platformHighlightColor`), filled in by the global state.
    std::optional<QColor> palettePrimary;
    QColor accent = QColor::fromRgba(0xFFFFB700);
};

class ViewStateCells : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisel::CellBase* navigationItemsState READ navigationItemsStateCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* moreToolsSelectorState READ moreToolsSelectorStateCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* dashboardState READ dashboardStateCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* checkIp READ checkIpCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* profilesState READ profilesStateCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* trayState READ trayStateCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* overlayTopOffset READ overlayTopOffsetCell CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* getHotKeyAction READ getHotKeyActionFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* genColorScheme READ genColorSchemeFamily CONSTANT)

  public:
    ViewStateCells(SettingsCells& settings, TransientCells& transient, Profiles& profiles,
                   SetupStateCells& setup, ProxiesStateCells& proxies, AppearanceSeeds seeds = {},
                   QObject* parent = nullptr);
    ~ViewStateCells() override;

  private:
    AppearanceSeeds seeds_;
    // Projections.
    DerivedCell<bool> openLogs_;
    DerivedCell<bool> hasProfiles_;
    DerivedCell<bool> hasGroups_;
    DerivedCell<bool> systemProxy_;
    DerivedCell<VM3<Mode, std::int64_t, bool>> trayCoreOptions_;
    DerivedCell<VM3<bool, std::optional<std::string>, bool>> trayAppSettings_;
    DerivedCell<VM2<std::optional<std::int64_t>, SchemeVariant>> themeSeed_;
    DerivedCell<std::vector<Group>> trayGroups_;

  public:
    DerivedCell<NavigationItemsState> navigationItemsState;
    DerivedCell<MoreToolsSelectorState> moreToolsSelectorState;
    DerivedCell<DashboardState> dashboardState;

  private:
    DerivedCell<bool> hasNetworkDetection_;

  public:
    // Initialised; the check counter; the network-detection card shown.
    DerivedCell<VM3<bool, std::int64_t, bool>> checkIp;
    DerivedCell<ProfilesState> profilesState;
    DerivedCell<TrayState> trayState;
    // Logical pixels from the top of the view.
    Cell<double> overlayTopOffset;

    // The first stored binding of an action, else one with no key.
    Family<HotAction, DerivedCell<HotKeyAction>> getHotKeyAction;
    Family<ColorSchemeKey, DerivedCell<color::ColorScheme>> genColorScheme;

  private:
    CellBase* navigationItemsStateCell() { return &navigationItemsState; }
    CellBase* moreToolsSelectorStateCell() { return &moreToolsSelectorState; }
    CellBase* dashboardStateCell() { return &dashboardState; }
    CellBase* checkIpCell() { return &checkIp; }
    CellBase* profilesStateCell() { return &profilesState; }
    CellBase* trayStateCell() { return &trayState; }
    CellBase* overlayTopOffsetCell() { return &overlayTopOffset; }
    FamilyBase* getHotKeyActionFamily() { return &getHotKeyAction; }
    FamilyBase* genColorSchemeFamily() { return &genColorScheme; }
};

}  // namespace brisel
