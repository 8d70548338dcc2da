#pragma once

// The signed-in user's record for the whole client (`userInfoProvider`): an
// asynchronous cell that loads through the user-info route when it is made
// and again whenever it is invalidated. Every end of the session (an expired
// reply, logout, an e-mail binding) invalidates it through the session's
// expiry hooks, unless the load that expired is its own (it then ends in its
// error state instead of asking again). A failed load leaves the cell in its
// error state; the next invalidation tries again.

#include "app/custom/models/user_info.h"
#include "app/custom/service/account_session.h"
#include "app/custom/service/api_service.h"
#include "app/state/async_cell.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace brisel {

class UserInfoProvider : public AsyncCell<UserInfo> {
  public:
    // `api` is asked at each load, so a replaced API service is used.
    UserInfoProvider(std::function<ApiService&()> api, AccountSession& session, QObject* parent = nullptr);
    ~UserInfoProvider() override;

    // The value readers ask for: none until a load has succeeded.
    std::optional<UserInfo> current() const { return value().data; }

  private:
    AccountSession& session_;
    std::uint64_t hook_ = 0;
};

}  // namespace brisel
