#include "app/custom/providers/user_info_provider.h"

namespace brisel {

UserInfoProvider::UserInfoProvider(std::function<ApiService&()> api, AccountSession& session, QObject* parent)
    : AsyncCell<UserInfo>(
          QStringLiteral("userInfoProvider"),
          [api = std::move(api)]() -> QCoro::Task<UserInfo> {
              auto loading = api().getUserInfo();
              co_return co_await loading;
          },
          AsyncNotify::onStateChange, parent),
      session_(session) {
    // A load of its own that meets the expiry is not started again: without a
    // session it could only expire once more, and so on without end.
    hook_ = session_.addExpiryHook([this] {
        if (!loading()) {
            invalidate();
        }
    });
}

UserInfoProvider::~UserInfoProvider() { session_.removeExpiryHook(hook_); }

}  // namespace brisel
