#pragma once

// The catalogue of the account backend's routes: one operation per route,
// each building its request, sending it through the account HTTP client and
// reading the reply into a record. Operations keep nothing between calls;
// they fail with the client's AccountRequestFailure or a reading failure
// (ApiReadError, a JSON format error, a record's RecordReadError).

#include "app/custom/models/config_info.h"
#include "app/custom/models/invite_info.h"
#include "app/custom/models/public_info.h"
#include "app/custom/models/responses.h"
#include "app/custom/models/shop_info.h"
#include "app/custom/models/user_info.h"
#include "app/custom/service/account_client.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>

namespace brisel {

// A reply that is no JSON object: "无法解析响应数据: " and the body's type.
class ApiReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ApiService {
  public:
    explicit ApiService(AccountClient& client) : client_(client) {}

    QCoro::Task<BaseResponse<UserInfo>> login(QString username, QString password, QString deviceId);
    // The device account's UserInfo when the backend says 200 with a data
    // object; none otherwise, without a failure of its own.
    QCoro::Task<std::optional<UserInfo>> fastLogin(QString deviceId);
    QCoro::Task<SimpleResponse> registerAccount(QString email, QString inviteCode, QString password,
                                                QString deviceId, std::optional<QString> emailCode);
    QCoro::Task<SimpleResponse> sendCode(QString email);
    QCoro::Task<SimpleResponse> sendEmailCode(QString email);
    QCoro::Task<BaseResponse<UserInfo>> resetPassword(QString email, QString emailCode, QString password,
                                                      QString repeatedPassword);
    QCoro::Task<SimpleResponse> changePassword(QString oldPassword, QString newPassword,
                                               QString repeatedPassword);
    QCoro::Task<SimpleResponse> bindEmail(QString currentEmail, QString newEmail, QString password,
                                          QString deviceId);
    QCoro::Task<UserInfo> getUserInfo();
    QCoro::Task<ConfigInfo> getConfig();
    QCoro::Task<PublicInfo> getPublicInfo();

    // The storefront. Form values and query values are percent-encoded, so
    // a code holding "&" or "=" stays one value.
    QCoro::Task<ShopInfos> getShop();
    // The reply as a JSON object (ret, msg and the amount keys).
    QCoro::Task<Json> couponCheck(QString code, std::int64_t shopId);
    // The reply as a JSON object (code, message, url, pid). The coupon pair
    // is sent only for a non-empty code.
    QCoro::Task<Json> purchase(std::int64_t shopId, QString amount, std::optional<QString> coupon,
                               QString paymentType);
    // The reply as a JSON object (message).
    QCoro::Task<Json> paymentStatus(QString paymentType, QString paymentId);
    // The invitation data, read tolerantly from the reply's text; the route
    // is read as plain text and follows no redirect.
    QCoro::Task<InviteInfo> getInviteInfo();
    // The promotions of the web directory, as a JSON object.
    QCoro::Task<Json> getPromotion();

    // "name=value&..." with names and values percent-encoded (digits,
    // letters, "-", ".", "_" and "~" stay as they are).
    static QString formText(std::initializer_list<std::pair<const char*, QString>> pairs);

    // The reply body as a JSON object: an object as it is, a text decoded as
    // JSON; anything else fails.
    static Json toJsonMap(const AccountReply& reply);
    // The registration body, keys in order.
    static Json registrationBody(const QString& email, const QString& inviteCode, const QString& password,
                                 const QString& deviceId, const std::optional<QString>& emailCode);

    AccountClient& client() const { return client_; }

  private:
    QCoro::Task<AccountReply> post(const char* route, Json body);
    QCoro::Task<AccountReply> get(const char* route);
    QCoro::Task<AccountReply> postForm(QString route, QString form);

    AccountClient& client_;
};

}  // namespace brisel
