/*
 * Translates typed calls into HTTP requests for the account backend and its replies into records.
 * An operation builds a JSON body, a form or a bare route, hands it to post(), postForm() or
 * get(), and waits for the client's reply. Most replies then pass through toJsonMap(), which
 * insists on a JSON object, before a record's reader or the caller sees them; fastLogin() and
 * getInviteInfo() read the reply body themselves. The client reference is the one thing the
 * operations share.
 */
#include "app/custom/service/api_service.h"

#include "app/common/bounded_json.h"
#include "app/custom/utils/channel_util.h"

#include <QUrl>

namespace brisel {
namespace {

std::string text(const QString& value) { return value.toStdString(); }

// Percent-encoding works on the UTF-8 bytes and leaves pure ASCII, so reading the result as
// Latin-1 loses nothing.
QString encoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

}  // namespace

Json ApiService::toJsonMap(const AccountReply& reply) {
    if (reply.body.is_object()) {
        return reply.body;
    }
    // A JSON object may arrive as text, for instance under another content type, and gets one
    // decoding. A JSON string that was itself the decoded body has bodyIsText unset and is refused
    // below.
    if (reply.bodyIsText && reply.body.is_string()) {
        const std::string& body = reply.body.get_ref<const std::string&>();
        const Json decoded = parseBoundedJson<Json>(body);
        if (decoded.is_object()) {
            return decoded;
        }
        throw ApiReadError("无法解析响应数据: " + envelope::typeName(decoded));
    }
    throw ApiReadError("无法解析响应数据: " + envelope::typeName(reply.body));
}

Json ApiService::registrationBody(const QString& email, const QString& inviteCode, const QString& password,
                                  const QString& deviceId, const std::optional<QString>& emailCode) {
    Json body = Json::object();
    body["device_id"] = text(deviceId);
    body["name"] = "";
    body["email"] = text(email);
    body["passwd"] = text(password);
    // One password fills both fields, so the backend's repeat check cannot fail for a call made
    // here.
    body["repasswd"] = text(password);
    // An empty invite code is sent as "0"; the key is present in every registration body.
    body["code"] = inviteCode.isEmpty() ? std::string("0") : text(inviteCode);
    // Unlike the invite code, a missing or empty e-mail code leaves its key out altogether.
    if (emailCode && !emailCode->isEmpty()) {
        body["emailcode"] = text(*emailCode);
    }
    return body;
}

// The route pointer is read before the first suspension, and the callers pass string literals.
QCoro::Task<AccountReply> ApiService::post(const char* route, Json body) {
    AccountRequest request;
    request.method = "POST";
    request.path = QString::fromLatin1(route);
    request.jsonBody = std::move(body);
    auto sending = client_.send(std::move(request));
    co_return co_await sending;
}

// The method stays at AccountRequest's default, and no body is set.
QCoro::Task<AccountReply> ApiService::get(const char* route) {
    AccountRequest request;
    request.path = QString::fromLatin1(route);
    auto sending = client_.send(std::move(request));
    co_return co_await sending;
}

// Parameters are taken by value here and in the other operations: the coroutine keeps its own
// copies, so a caller's strings may go away while the reply is awaited.
QCoro::Task<BaseResponse<UserInfo>> ApiService::login(QString username, QString password, QString deviceId) {
    Json body = Json::object();
    body["username"] = text(username);
    body["password"] = text(password);
    body["device_id"] = text(deviceId);
    auto sending = post("/v1/login", std::move(body));
    const AccountReply reply = co_await sending;
    co_return BaseResponse<UserInfo>::fromJson(toJsonMap(reply), UserInfo::fromJson);
}

QCoro::Task<std::optional<UserInfo>> ApiService::fastLogin(QString deviceId) {
    Json body = Json::object();
    body["device_id"] = text(deviceId);
    body["channel"] = ChannelUtil::getChannel();
    auto sending = post("/auth/no_register", std::move(body));
    const AccountReply reply = co_await sending;
    // toJsonMap() is not used because it throws: here a body that is no object means no account.
    // Failures of the client and of UserInfo::fromJson still reach the caller.
    if (!reply.body.is_object()) {
        co_return std::nullopt;
    }
    const auto code = reply.body.find("code");
    const auto data = reply.body.find("data");
    // The order matters: each iterator is tested against end() before it is read, and the code
    // must be a number before it is compared. A code sent as the text "200" therefore yields no
    // user.
    if (code == reply.body.end() || !code->is_number() || *code != 200 || data == reply.body.end() ||
        !data->is_object()) {
        co_return std::nullopt;
    }
    co_return UserInfo::fromJson(*data);
}

QCoro::Task<SimpleResponse> ApiService::registerAccount(QString email, QString inviteCode, QString password,
                                                        QString deviceId, std::optional<QString> emailCode) {
    auto sending = post("/auth/register", registrationBody(email, inviteCode, password, deviceId, emailCode));
    const AccountReply reply = co_await sending;
    co_return SimpleResponse::fromJson(toJsonMap(reply));
}

QCoro::Task<SimpleResponse> ApiService::sendCode(QString email) {
    auto sending = post("/auth/send", Json{{"email", text(email)}});
    const AccountReply reply = co_await sending;
    co_return SimpleResponse::fromJson(toJsonMap(reply));
}

QCoro::Task<SimpleResponse> ApiService::sendEmailCode(QString email) {
    auto sending = post("/auth/sendEmailCode", Json{{"email", text(email)}});
    const AccountReply reply = co_await sending;
    co_return SimpleResponse::fromJson(toJsonMap(reply));
}

// Both passwords go out as given and are not compared here, unlike registration and e-mail
// binding, which send one password twice.
QCoro::Task<BaseResponse<UserInfo>> ApiService::resetPassword(QString email, QString emailCode,
                                                              QString password, QString repeatedPassword) {
    Json body = Json::object();
    body["email"] = text(email);
    body["emailcode"] = text(emailCode);
    body["passwd"] = text(password);
    body["repasswd"] = text(repeatedPassword);
    auto sending = post("/password/reset", std::move(body));
    const AccountReply reply = co_await sending;
    co_return BaseResponse<UserInfo>::fromJson(toJsonMap(reply), UserInfo::fromJson);
}

QCoro::Task<SimpleResponse> ApiService::changePassword(QString oldPassword, QString newPassword,
                                                       QString repeatedPassword) {
    Json body = Json::object();
    body["oldpwd"] = text(oldPassword);
    body["pwd"] = text(newPassword);
    body["repwd"] = text(repeatedPassword);
    auto sending = post("/user/password", std::move(body));
    const AccountReply reply = co_await sending;
    co_return SimpleResponse::fromJson(toJsonMap(reply));
}

QCoro::Task<SimpleResponse> ApiService::bindEmail(QString currentEmail, QString newEmail, QString password,
                                                  QString deviceId) {
    Json body = Json::object();
    body["init_email"] = text(currentEmail);
    body["email"] = text(newEmail);
    body["passwd"] = text(password);
    body["repasswd"] = text(password);
    body["device_id"] = text(deviceId);
    auto sending = post("/auth/edit_info", std::move(body));
    const AccountReply reply = co_await sending;
    co_return SimpleResponse::fromJson(toJsonMap(reply));
}

QCoro::Task<UserInfo> ApiService::getUserInfo() {
    auto sending = get("/v1/userinfo");
    const AccountReply reply = co_await sending;
    // The object is kept in a local because the iterator below points into it until the record has
    // been read.
    const Json map = toJsonMap(reply);
    const auto data = map.find("data");
    // The reply's code is not looked at; a missing or non-object "data" is what counts as failure,
    // reported as a record error rather than an empty user.
    if (data == map.end() || !data->is_object()) {
        throw RecordReadError("\"data\": expected an object");
    }
    co_return UserInfo::fromJson(*data);
}

QCoro::Task<ConfigInfo> ApiService::getConfig() {
    auto sending = get("/v1/config");
    const AccountReply reply = co_await sending;
    // The record is read from the top level of the reply, not from a "data" member as in
    // getUserInfo().
    co_return ConfigInfo::fromJson(toJsonMap(reply));
}

QCoro::Task<PublicInfo> ApiService::getPublicInfo() {
    auto sending = get("/api/v2/public");
    const AccountReply reply = co_await sending;
    co_return PublicInfo::fromJson(toJsonMap(reply));
}

// Encoding each part before joining keeps the separators unambiguous: coupon "A&B" with shop 7
// becomes "coupon=A%26B&shop=7". An empty list gives an empty string.
QString ApiService::formText(std::initializer_list<std::pair<const char*, QString>> pairs) {
    QStringList fields;
    for (const auto& [name, value] : pairs) {
        fields << encoded(QString::fromLatin1(name)) + QLatin1Char('=') + encoded(value);
    }
    return fields.join(QLatin1Char('&'));
}

// Both arguments are sent as they come, so callers must already have encoded the form and any
// query values in the route.
QCoro::Task<AccountReply> ApiService::postForm(QString route, QString form) {
    AccountRequest request;
    request.method = "POST";
    request.path = std::move(route);
    request.formBody = std::move(form);
    auto sending = client_.send(std::move(request));
    co_return co_await sending;
}

QCoro::Task<ShopInfos> ApiService::getShop() {
    auto sending = get("/user/shop?format=json");
    const AccountReply reply = co_await sending;
    co_return ShopInfos::fromJson(toJsonMap(reply));
}

QCoro::Task<Json> ApiService::couponCheck(QString code, std::int64_t shopId) {
    auto sending = postForm(QStringLiteral("/user/coupon_check"),
                            formText({{"coupon", code}, {"shop", QString::number(shopId)}}));
    const AccountReply reply = co_await sending;
    co_return toJsonMap(reply);
}

QCoro::Task<Json> ApiService::purchase(std::int64_t shopId, QString amount, std::optional<QString> coupon,
                                       QString paymentType) {
    QString form = formText({{"shopid", QString::number(shopId)}, {"amount", amount}});
    if (coupon && !coupon->isEmpty()) {
        // The pair is encoded on its own and needs its own separator: shop 7, amount "10" and
        // coupon "X" give "shopid=7&amount=10&coupon=X".
        form += QLatin1Char('&') + formText({{"coupon", *coupon}});
    }
    // The payment type travels in the query, the rest in the form body.
    auto sending = postForm(QStringLiteral("/user/payment/purchase?type=") + encoded(paymentType), form);
    const AccountReply reply = co_await sending;
    co_return toJsonMap(reply);
}

QCoro::Task<Json> ApiService::paymentStatus(QString paymentType, QString paymentId) {
    auto sending = postForm(
        QStringLiteral("/payment/status?type=%1&pid=%2").arg(encoded(paymentType), encoded(paymentId)),
        QString());
    const AccountReply reply = co_await sending;
    co_return toJsonMap(reply);
}

// The request is built here rather than by get() because it changes the reply type and redirect
// handling. The body skips toJsonMap(), leaving a text that is no JSON object to
// InviteInfo::fromApiData.
QCoro::Task<InviteInfo> ApiService::getInviteInfo() {
    AccountRequest request;
    request.path = QStringLiteral("/user/invite?format=json");
    request.replyType = AccountReplyType::plain;
    request.followRedirects = false;
    auto sending = client_.send(std::move(request));
    const AccountReply reply = co_await sending;
    co_return InviteInfo::fromApiData(reply.body);
}

QCoro::Task<Json> ApiService::getPromotion() {
    auto sending = get("/v1/promotion");
    const AccountReply reply = co_await sending;
    co_return toJsonMap(reply);
}

}  // namespace brisel
