#pragma once

// The states of the account layer's notifiers: small immutable values with
// value equality and a text form naming the variant.

#include <QString>

#include <cstdint>
#include <string>

namespace brisel {

// The connect screen's launch-time selection of this account session.
struct AccelerateState {
    bool didRandomSelectOnLaunch = false;
    std::int64_t randomSelectRetryCount = 0;

    AccelerateState copyWith(bool done, std::int64_t retries) const { return {done, retries}; }
    std::string toString() const {
        return "AccelerateState(didRandomSelectOnLaunch: " +
               std::string(didRandomSelectOnLaunch ? "true" : "false") +
               ", randomSelectRetryCount: " + std::to_string(randomSelectRetryCount) + ")";
    }
    friend bool operator==(const AccelerateState&, const AccelerateState&) = default;
};

enum class SplashPhase { initializing, resolvingDomain, checkingLogin, ready };

inline const char* splashPhaseText(SplashPhase phase) {
    switch (phase) {
        case SplashPhase::initializing:
            return "SplashPhase.initializing()";
        case SplashPhase::resolvingDomain:
            return "SplashPhase.resolvingDomain()";
        case SplashPhase::checkingLogin:
            return "SplashPhase.checkingLogin()";
        case SplashPhase::ready:
            return "SplashPhase.ready()";
    }
    return "";
}

struct SplashState {
    SplashPhase phase = SplashPhase::initializing;
    QString message = QStringLiteral("初始化中...");

    std::string toString() const {
        return "SplashState(phase: " + std::string(splashPhaseText(phase)) +
               ", message: " + message.toStdString() + ")";
    }
    friend bool operator==(const SplashState&, const SplashState&) = default;
};

// Sign-in, registration, e-mail binding and the password screens: idle,
// busy, and (not for sign-in) done.
enum class FormState { initial, loading, success };

inline const char* formStateName(FormState state) {
    switch (state) {
        case FormState::initial:
            return "initial";
        case FormState::loading:
            return "loading";
        case FormState::success:
            return "success";
    }
    return "";
}

}  // namespace brisel
