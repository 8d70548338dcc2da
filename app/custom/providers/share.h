#pragma once

// The invitation page's data (`shareProvider`): an asynchronous cell whose
// value is loading while the invitation data loads, then a ShareState. It
// lives as long as the share page holds it; every failure (the request, an
// HTML page instead of data, a reply no normalisation fits) is the one
// fixed text of ShareError.

#include "app/custom/providers/account_notifier_support.h"
#include "app/custom/service/api_service.h"
#include "app/custom/states/share_state.h"
#include "app/state/async_cell.h"

#include <QString>

#include <functional>

namespace brisel {

class Share : public AsyncCell<ShareState> {
    Q_OBJECT

  public:
    explicit Share(std::function<ApiService&()> api = defaultAccountApi(), QObject* parent = nullptr);

    // Loads again, the value loading meanwhile (the last load wins).
    Q_INVOKABLE void refresh() { invalidate(); }

    static QString failedText() { return QStringLiteral("获取信息失败，请稍后重试！"); }
};

}  // namespace brisel
