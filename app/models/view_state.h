/*
 * Bundles values into records that can be compared and printed, with two helpers that need more
 * care. Callback shares one function object through a pointer and takes that pointer as its
 * identity, for equality and for the hash at the end alike, so those two must change together.
 * TypeName maps a C++ type to a short name, recursing through containers, and typeArguments joins
 * such names so that the VM tuples can print their own type arguments. The named records list
 * their members twice, as declarations and in the BRISEL_RECORD line, and the two lists have to be
 * kept in step.
 */
#pragma once

// Derived state handed from the state cells to the views, managers and
// services, and the generic tuples VM to VM5 used as composite selections
// and as argument bundles of background tasks. Equality is what keeps
// watchers from being told of non-changes.

#include "app/enum/enum.h"
#include "app/models/brightness.h"
#include "app/models/core_data.h"
#include "app/models/profile.h"
#include "app/models/record.h"
#include "app/models/selected_proxy_state.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace brisel {

// A callback that compares by identity: two copies of one Callback are equal,
// two Callbacks made from separate functions are not, even when the functions
// do the same.
template <class... Args>
class Callback {
  public:
    Callback() = default;
    // Each construction allocates a new shared function, and that allocation is the identity.
    // Build a Callback once and copy it; rebuilding it from the same lambda on every pass gives a
    // value that never equals the previous one.
    template <class F>
    explicit Callback(F function)
        : function_(std::make_shared<const std::function<void(Args...)>>(std::move(function))) {}

    // Calling an unset Callback does nothing. Both tests are needed: a default-constructed one has
    // no pointer, while one made from an empty std::function points to it, and invoking that would
    // throw std::bad_function_call.
    void operator()(Args... args) const {
        if (function_ && *function_) {
            (*function_)(std::forward<Args>(args)...);
        }
    }
    explicit operator bool() const { return function_ && *function_; }
    const void* identity() const { return function_.get(); }
    std::string toString() const { return function_ ? "Closure" : "null"; }

    // Two default-constructed Callbacks are equal, since both pointers are null.
    friend bool operator==(const Callback& a, const Callback& b) { return a.function_ == b.function_; }

  private:
    std::shared_ptr<const std::function<void(Args...)>> function_;
};

// ---- type names for the tuples' text form ------------------------------------

template <class T>
struct TypeName {
    // The general case, for types without a specialization below. Enumerations give the name in
    // their table; other types give their demangled C++ name without the leading namespace, so
    // brisel::TrayState becomes TrayState.
    static std::string get() {
        if constexpr (BriselEnum<T>) {
            return std::string(EnumTraits<T>::typeName);
        } else {
            int status = 0;
            // __cxa_demangle returns a buffer from malloc, hence the std::free deleter. When it
            // fails, the text falls back to the raw typeid name.
            std::unique_ptr<char, void (*)(void*)> name(
                abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
            std::string text = status == 0 && name ? name.get() : typeid(T).name();
            const std::string prefix = "brisel::";
            // Searching backwards from position 0 tests only the start of the text, so a brisel::
            // inside template arguments stays.
            if (text.rfind(prefix, 0) == 0) {
                text.erase(0, prefix.size());
            }
            return text;
        }
    }
};
template <>
struct TypeName<std::string> {
    static std::string get() { return "String"; }
};
template <>
struct TypeName<bool> {
    static std::string get() { return "bool"; }
};
template <>
struct TypeName<int> {
    static std::string get() { return "int"; }
};
// The same word as for int, so VM<int> and VM<std::int64_t> print the same type name although they
// are different types.
template <>
struct TypeName<std::int64_t> {
    static std::string get() { return "int"; }
};
template <>
struct TypeName<double> {
    static std::string get() { return "double"; }
};
template <>
struct TypeName<Json> {
    static std::string get() { return "dynamic"; }
};
// The element name is looked up through TypeName again, so nesting works: a vector of optional
// strings gives List<String?>.
template <class T>
struct TypeName<std::vector<T>> {
    static std::string get() { return "List<" + TypeName<T>::get() + ">"; }
};
template <class T>
struct TypeName<std::optional<T>> {
    static std::string get() { return TypeName<T>::get() + "?"; }
};
template <class T>
struct TypeName<OrderedSet<T>> {
    static std::string get() { return "Set<" + TypeName<T>::get() + ">"; }
};
template <class K, class V>
struct TypeName<OrderedMap<K, V>> {
    static std::string get() { return "Map<" + TypeName<K>::get() + ", " + TypeName<V>::get() + ">"; }
};

// ---- generic tuples --------------------------------------------------------------

namespace detail {
template <class... T>
std::string typeArguments() {
    // The fold below runs left to right and looks at the text before appending to it, so a
    // separator appears only between names: std::string and bool give "String", then "String,
    // bool".
    std::string out;
    ((out += (out.empty() ? "" : ", ") + TypeName<T>::get()), ...);
    return out;
}
}  // namespace detail

template <class A>
struct VM {
    A a;
    BRISEL_RECORD_FIELDS(VM, (a))
    std::string toString() const { return recordText(*this, "VM<" + detail::typeArguments<A>() + ">"); }
};

// The heading passed to recordText carries the type arguments, so a pair of std::string and bool
// is headed VM2<String, bool>.
template <class A, class B>
struct VM2 {
    A a;
    B b;
    BRISEL_RECORD_FIELDS(VM2, (a), (b))
    std::string toString() const { return recordText(*this, "VM2<" + detail::typeArguments<A, B>() + ">"); }
};

template <class A, class B, class C>
struct VM3 {
    A a;
    B b;
    C c;
    BRISEL_RECORD_FIELDS(VM3, (a), (b), (c))
    std::string toString() const {
        return recordText(*this, "VM3<" + detail::typeArguments<A, B, C>() + ">");
    }
};

template <class A, class B, class C, class D>
struct VM4 {
    A a;
    B b;
    C c;
    D d;
    BRISEL_RECORD_FIELDS(VM4, (a), (b), (c), (d))
    std::string toString() const {
        return recordText(*this, "VM4<" + detail::typeArguments<A, B, C, D>() + ">");
    }
};

template <class A, class B, class C, class D, class E>
struct VM5 {
    A a;
    B b;
    C c;
    D d;
    E e;
    BRISEL_RECORD_FIELDS(VM5, (a), (b), (c), (d), (e))
    std::string toString() const {
        return recordText(*this, "VM5<" + detail::typeArguments<A, B, C, D, E>() + ">");
    }
};

// Tuples of different type arguments are never equal.
template <class A, class X>
requires(!std::is_same_v<A, X>) constexpr bool operator==(const VM<A>&, const VM<X>&) { return false; }
// The constraint compares whole tuple types, so one differing argument is enough: VM2<int,
// bool>{1, true} against VM2<int, int>{1, 1} lands here and is false. With identical types this
// overload drops out.
template <class A, class B, class X, class Y>
requires(!std::is_same_v<VM2<A, B>, VM2<X, Y>>) constexpr bool operator==(const VM2<A, B>&,
                                                                          const VM2<X, Y>&) {
    return false;
}
template <class A, class B, class C, class X, class Y, class Z>
requires(!std::is_same_v<VM3<A, B, C>, VM3<X, Y, Z>>) constexpr bool operator==(const VM3<A, B, C>&,
                                                                                const VM3<X, Y, Z>&) {
    return false;
}

// ---- view-state records ----------------------------------------------------------

// Everything the tray menu shows.
class TrayState {
  public:
    Mode mode = Mode::rule;
    std::int64_t port = 0;
    bool autoLaunch = false;
    bool systemProxy = false;
    bool tunEnable = false;
    bool isStart = false;
    // No locale and an empty string are different values, so going from one to the other is a
    // change.
    std::optional<std::string> locale;
    Brightness brightness = Brightness::light;
    std::vector<Group> groups;
    OrderedMap<std::string, std::string> selectedMap;
    bool showTrayTitle = false;

    BRISEL_RECORD(TrayState, (mode), (port), (autoLaunch), (systemProxy), (tunEnable), (isStart), (locale),
                  (brightness), (groups), (selectedMap), (showTrayTitle))
};

// What the system-proxy manager needs.
class ProxyState {
  public:
    bool isStart = false;
    bool systemProxy = false;
    std::vector<std::string> bassDomain;
    std::int64_t port = 0;

    BRISEL_RECORD(ProxyState, (isStart), (systemProxy), (bassDomain), (port))
};

// Unlike the tab state below, which names at most one current group, this one keeps a set of
// names, so several groups can be unfolded at once.
class ProxiesListState {
  public:
    std::vector<Group> groups;
    OrderedSet<std::string> currentUnfoldSet;
    ProxyCardType proxyCardType = ProxyCardType::expand;

    BRISEL_RECORD(ProxiesListState, (groups), (currentUnfoldSet), (proxyCardType))
};

class ProxiesTabState {
  public:
    std::vector<Group> groups;
    std::optional<std::string> currentGroupName;
    ProxyCardType proxyCardType = ProxyCardType::expand;

    BRISEL_RECORD(ProxiesTabState, (groups), (currentGroupName), (proxyCardType))
};

class ProfilesState {
  public:
    std::vector<Profile> profiles;
    std::optional<std::int64_t> currentProfileId;

    BRISEL_RECORD(ProfilesState, (profiles), (currentProfileId))
};

class DashboardState {
  public:
    std::vector<DashboardWidget> dashboardWidgets;

    BRISEL_RECORD(DashboardState, (dashboardWidgets))
};

class GroupsState {
  public:
    std::vector<Group> value;

    BRISEL_RECORD(GroupsState, (value))
};

// A button of a status message: its label and what pressing it does.
class MessageAction {
  public:
    std::string label;
    // Making a new Callback for the same button gives an unequal onPressed, even when label and
    // behaviour are the same.
    Callback<> onPressed;

    BRISEL_RECORD(MessageAction, (label), (onPressed))
};

// One message of the status overlay.
class CommonMessage {
  public:
    std::string id;  // a random version-4 UUID given when queued
    std::string text;
    // Seconds convert to milliseconds implicitly and without loss, so the default is 3000.
    std::chrono::milliseconds duration = std::chrono::seconds(3);
    std::optional<MessageAction> actionState;

    BRISEL_RECORD(CommonMessage, (id), (text), (duration), (actionState))
};

// The public-address card of the dashboard.
class NetworkDetectionState {
  public:
    // A fresh state counts as loading and has no address, which differs from a finished lookup
    // without a result: there isLoading is false and ipInfo is still empty.
    bool isLoading = true;
    std::optional<IpInfo> ipInfo;

    BRISEL_RECORD(NetworkDetectionState, (isLoading), (ipInfo))
};

}  // namespace brisel

// Hashes the same pointer that equality compares, so equal Callbacks hash alike, as unordered
// containers require. Unset ones all hash the null pointer.
template <class... Args>
struct std::hash<brisel::Callback<Args...>> {
    std::size_t operator()(const brisel::Callback<Args...>& v) const {
        return std::hash<const void*>{}(v.identity());
    }
};
