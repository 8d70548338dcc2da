#pragma once

// The client's small in-memory records: a file's size and age for display,
// a generic outcome, navigation entries and the descriptors that views hand
// to the shared view components.

#include "app/common/date_ext.h"
#include "app/enum/enum.h"
#include "app/models/core_data.h"
#include "app/models/date_time.h"
#include "app/models/record.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

class FileInfo {
  public:
    std::int64_t size = 0;
    std::optional<DateTime> lastModified;  // none when not plausible

    // None when the file does not exist. Errors of the existence test and
    // of the length propagate.
    static std::optional<FileInfo> getFileInfo(const std::filesystem::path& file);
    // The modification time, or none when its year is 1970 or earlier or the
    // file system reports an error.
    static std::optional<DateTime> getValidLastModified(const std::filesystem::path& file);

    // "1.5KB  ·  3 days ago": the size as a traffic amount, then how long
    // ago the file changed, or `texts.unknown()` without a plausible time.
    // `texts` offers yearsAgo(n), monthsAgo(n), daysAgo(n), hoursAgo(n),
    // minutesAgo(n), justNow() and unknown(), each giving a QString.
    template <class Texts>
    std::string getDesc(const Texts& texts, const QDateTime& now = QDateTime::currentDateTime()) const {
        const QString age =
            lastModified
                ? DateTimeExtension::getLastUpdateTimeDesc(
                      QDateTime::fromMSecsSinceEpoch(lastModified->millisecondsSinceEpoch()), texts, now)
                : texts.unknown();
        return TrafficShow::fromBytes(static_cast<double>(size)).show() + "  \u00B7  " + age.toStdString();
    }

    BRISEL_RECORD(FileInfo, (size), (lastModified))
};

// A success with its data, or an error with its reason.
template <class T>
class Result {
  public:
    std::optional<T> data;
    ResultType type = ResultType::success;
    std::string message;

    static Result success(T value) { return Result{std::move(value), ResultType::success, {}}; }
    static Result error(std::string reason) {
        return Result{std::nullopt, ResultType::error, std::move(reason)};
    }

    bool isSuccess() const { return type == ResultType::success; }
    bool isError() const { return type == ResultType::error; }

    // `typeName` names the type argument ("Result<String>(data: ...)").
    std::string toString(const std::string& typeName) const {
        return "Result<" + typeName + ">(data: " + fieldText(data) + ", type: " + fieldText(type) +
               ", message: " + message + ")";
    }
    friend bool operator==(const Result&, const Result&) = default;
};

// One page of the client's navigation. `icon` names the icon; `view` is the
// source of the page's view component.
class NavigationItem {
  public:
    std::string icon;
    PageLabel label = PageLabel::dashboard;
    std::optional<std::string> description;  // message key of a one-line description
    std::string view;
    bool keep = true;
    std::optional<std::string> path;
    std::vector<NavigationItemMode> modes{NavigationItemMode::mobile, NavigationItemMode::desktop};

    BRISEL_RECORD(NavigationItem, (icon), (label), (description), (view), (keep), (path), (modes))
};

// One text value that the add and edit dialog of the list and map editors
// asks for. The validator gives an error text, or none when the text is
// valid. Callbacks cannot be compared: equality and the hash cover the label,
// the value and whether there is a validator.
class Field {
  public:
    using Validator = std::function<std::optional<std::string>(const std::optional<std::string>&)>;

    std::string label;
    std::string value;
    Validator validator;

    std::string toString() const;
    friend bool operator==(const Field& a, const Field& b) {
        return a.label == b.label && a.value == b.value &&
               static_cast<bool>(a.validator) == static_cast<bool>(b.validator);
    }
};

// An action button handed to a sheet or scaffold; equality as for Field.
class IconButtonData {
  public:
    std::string icon;
    std::function<void()> onPressed;

    std::string toString() const;
    friend bool operator==(const IconButtonData& a, const IconButtonData& b) {
        return a.icon == b.icon && static_cast<bool>(a.onPressed) == static_cast<bool>(b.onPressed);
    }
};

// One failure of a bulk update.
class UpdatingMessage {
  public:
    std::string label;
    std::string message;

    BRISEL_RECORD(UpdatingMessage, (label), (message))
};

// Element type of the installed-application list; the client never makes one.
struct Package {
    friend bool operator==(const Package&, const Package&) = default;
};

}  // namespace brisel

template <class T>
struct std::hash<brisel::Result<T>> {
    std::size_t operator()(const brisel::Result<T>& v) const {
        return brisel::hashFields(v.data, v.type, v.message);
    }
};

template <>
struct std::hash<brisel::Field> {
    std::size_t operator()(const brisel::Field& v) const {
        return brisel::hashFields(v.label, v.value, static_cast<bool>(v.validator));
    }
};

template <>
struct std::hash<brisel::IconButtonData> {
    std::size_t operator()(const brisel::IconButtonData& v) const {
        return brisel::hashFields(v.icon, static_cast<bool>(v.onPressed));
    }
};

template <>
struct std::hash<brisel::Package> {
    std::size_t operator()(const brisel::Package&) const { return 0; }
};
