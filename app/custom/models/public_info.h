#pragma once

// The backend's public information (its public-info route, also the probe of
// discovery): the notice, the support address, the newest release, the
// e-mail verification flag and the shop entries to hide. Numbers may carry a
// fraction and are cut to integers; a value of the wrong kind fails the whole
// reading.

#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

class ReleaseInfo {
  public:
    std::optional<std::int64_t> version;  // the build number of the newest release
    std::optional<std::string> download;
    std::optional<std::string> changelog;

    BRISEL_JSON_RECORD(ReleaseInfo, (version), (download), (changelog))
};

class CheckinInfo {
  public:
    std::optional<std::int64_t> duration;
    std::optional<std::string> image;
    std::optional<std::string> url;
    std::optional<std::vector<std::int64_t>> skipVersions;

    BRISEL_JSON_RECORD(CheckinInfo, (duration), (image), (url), (skipVersions, "skip_versions"))
};

class PaymentsInfo {
  public:
    std::optional<bool> alipay;
    std::optional<bool> wechat;
    std::optional<bool> credit;
    std::optional<bool> crypto;

    BRISEL_JSON_RECORD(PaymentsInfo, (alipay), (wechat), (credit), (crypto))
};

class PublicInfo {
  public:
    std::optional<std::string> announce;  // the home page's notice (HTML)
    std::optional<std::string> support;   // the customer-service address
    std::optional<ReleaseInfo> release;
    std::optional<CheckinInfo> checkin;
    bool emailVerify = false;  // registration needs an e-mail code
    std::optional<std::vector<std::int64_t>> hideShop;
    std::optional<PaymentsInfo> payments;

    BRISEL_JSON_RECORD(PublicInfo, (announce), (support), (release), (checkin), (emailVerify, "email_verify"),
                       (hideShop, "hide_shop"), (payments))
};

}  // namespace brisel
