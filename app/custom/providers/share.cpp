/*
 * Loads the invitation data into an asynchronous cell and flattens the resulting state into a map.
 * A failed load ends as a ShareError value inside the cell, so a reader tells the two outcomes
 * apart by the map's "kind" entry.
 */
#include "app/custom/providers/share.h"

#include <QVariantMap>

namespace brisel {

QVariant shareStateVariant(const ShareState& state) {
    if (const auto* error = std::get_if<ShareError>(&state)) {
        return QVariantMap{{QStringLiteral("kind"), QStringLiteral("error")},
                           {QStringLiteral("message"), QString::fromStdString(error->message)}};
    }
    const InviteInfo& info = std::get<ShareLoaded>(state).inviteInfo;
    // The two figures are worked out from info by invite_info and travel beside the raw data, so
    // the reader need not derive them.
    return QVariantMap{
        {QStringLiteral("kind"), QStringLiteral("loaded")},
        {QStringLiteral("inviteInfo"), jsonToVariant(info.toJson())},
        {QStringLiteral("inviteNum"), QVariant::fromValue(static_cast<qint64>(invite_info::inviteNum(info)))},
        {QStringLiteral("inviteMoneyInt"),
         QVariant::fromValue(static_cast<qint64>(invite_info::inviteMoneyInt(info)))},
    };
}

Share::Share(std::function<ApiService&()> api, QObject* parent)
    : AsyncCell<ShareState>(
          QStringLiteral("shareProvider"),
          [api = std::move(api)]() -> QCoro::Task<ShareState> {
              try {
                  auto loading = api().getInviteInfo();
                  InviteInfo info = co_await loading;
                  co_return ShareState(ShareLoaded{std::move(info)});
              } catch (const std::exception&) {
                  // The exception's own text is dropped here; only the fixed text reaches the
                  // state.
                  co_return ShareState(ShareError{failedText().toStdString()});
              }
          },
          AsyncNotify::onStateChange, parent) {}

}  // namespace brisel
