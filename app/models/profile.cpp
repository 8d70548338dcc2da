/*
 * Reads subscription usage figures from a header text, creates and finds profiles, and gives them
 * labels and keys. The header reader splits the text into named numbers and falls back to zero for
 * what it cannot read. Label handling trims white space and uses the id in place of an empty
 * label, both for display and when testing whether a label is free.
 */
#include "app/models/profile.h"

#include "app/common/snowflake.h"
#include "app/common/utils.h"

#include <cctype>
#include <charconv>

namespace brisel {

namespace {

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // The cast matters: isspace is undefined for negative char values, which bytes of non-ASCII
    // text can be. For blank text begin reaches end and the result is empty.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

// A decimal integer with an optional sign and blanks around it; none for
// anything else or a value outside 64 bits.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
    std::string value = trimmed(text);
    std::string_view digits = value;
    // from_chars accepts a minus but no plus, so the plus is removed here. "+-5" is refused at
    // once, since the remaining "-5" would otherwise pass.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            return std::nullopt;
        }
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::int64_t out = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    // Stopping early is a failure too: "12x" parses as 12 but leaves the "x" unread.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

// ---- SubscriptionInfo -------------------------------------------------------

SubscriptionInfo SubscriptionInfo::formHString(const std::optional<std::string>& text) {
    SubscriptionInfo info;
    if (!text) {
        return info;
    }
    OrderedMap<std::string, std::optional<std::int64_t>> values;
    std::string_view rest = *text;
    while (true) {
        const std::size_t semicolon = rest.find(';');
        const std::string part = trimmed(rest.substr(0, semicolon));
        const std::size_t equals = part.find('=');
        // A part without "=" names nothing and is skipped.
        if (equals != std::string::npos) {
            const std::string key = part.substr(0, equals);
            std::string_view value = std::string_view(part).substr(equals + 1);
            // Only the text up to a second "=" counts, so "total=5=6" gives 5.
            value = value.substr(0, value.find('='));
            values.set(key, parseDecimal(value));
        }
        if (semicolon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(semicolon + 1);
    }
    const auto take = [&](const char* key) -> std::int64_t {
        const auto* value = values.find(key);
        // A missing key and a value that is no number both become 0, so "total=abc" does not spoil
        // the other figures.
        return value != nullptr && *value ? **value : 0;
    };
    info.upload = take("upload");
    info.download = take("download");
    info.total = take("total");
    info.expire = take("expire");
    return info;
}

// ---- Profile ------------------------------------------------------------------

Profile Profile::normal(const std::optional<std::string>& label, const std::string& url) {
    Profile profile;
    profile.id = snowflake().id();
    profile.label = label.value_or("");
    profile.url = url;
    return profile;
}

std::string Profile::realLabel() const {
    std::string text = trimmed(label);
    return text.empty() ? std::to_string(id) : text;
}

std::string Profile::updatingKey() const { return "profile_" + std::to_string(id); }

std::optional<Profile> getProfile(const std::vector<Profile>& profiles, std::int64_t id) {
    for (const auto& profile : profiles) {
        if (profile.id == id) {
            return profile;
        }
    }
    return std::nullopt;
}

Profile optimizeLabel(const std::vector<Profile>& profiles, const Profile& profile) {
    std::string candidate = profile.label;
    while (true) {
        std::string tested = trimmed(candidate);
        if (tested.empty()) {
            tested = std::to_string(profile.id);
        }
        bool taken = false;
        for (const auto& other : profiles) {
            if (other.id != profile.id && other.label == tested) {
                taken = true;
                break;
            }
        }
        if (!taken) {
            break;
        }
        // The new candidate is built from the tested text, so a taken "Home" is followed by
        // "Home(1)" and then "Home(2)".
        candidate = utils().getOverwriteLabel(QString::fromStdString(tested)).toStdString();
    }
    // The candidate is stored, not the tested text: a free label keeps its surrounding blanks, and
    // an empty one stays empty although its id was compared.
    return profile.copyWith({.label = candidate});
}

// ---- ProfileRuleLink -------------------------------------------------------

std::string ProfileRuleLink::key() const {
    // Profile 5 and rule 7 give "5_7", with "_" and the scene name after it when there is one;
    // without a profile the key starts at "7".
    std::string out;
    if (profileId) {
        out = std::to_string(*profileId) + "_";
    }
    out += std::to_string(ruleId);
    if (scene) {
        out += "_";
        out += enumName(*scene);
    }
    return out;
}

}  // namespace brisel
