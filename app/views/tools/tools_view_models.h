#pragma once

// The tools hub of the client and the pages it opens that belong to no
// other view: about (with the developer-mode tap rule and the update check)
// and the developer options. The models reach the cells and actions through
// GlobalState::instance(); tests give them a clock and an exit.

#include "app/models/client_records.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace brisel {

class GlobalState;

// Five taps, each less than a second after the one before, answer true on
// the fifth; a pause of a second or more starts the count again, and the
// tap after a fifth is the first of a new series.
class DeveloperTapCounter {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kTaps = 5;
    static constexpr std::chrono::milliseconds kGap{1000};

    bool tap(Clock::time_point now);
    int count() const { return count_; }

  private:
    int count_ = 0;
    Clock::time_point last_{};
};

// The "More" rows: the navigation items of the more-tools cell as rows
// (route of the item's view, icon, title and description keys).
QVariantList moreToolRows(const std::vector<NavigationItem>& items);
// The route of a navigation item's view; empty when the view has none.
QString routeOfView(const std::string& view);
// Only http and https addresses leave for the browser.
bool isWebAddress(const QString& url);

class ToolsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList moreRows READ moreRows NOTIFY changed)
    Q_PROPERTY(bool developerMode READ developerMode NOTIFY changed)
    // The language options in order: none (the system's), en, ja, ru, zh_CN.
    Q_PROPERTY(QVariantList localeOptions READ localeOptions CONSTANT)
    Q_PROPERTY(QVariant locale READ locale NOTIFY changed)

  public:
    explicit ToolsViewModel(QObject* parent = nullptr);

    QVariantList moreRows() const { return moreRows_; }
    bool developerMode() const { return developerMode_; }
    QVariantList localeOptions() const;
    // The stored choice as an option value ("" for none).
    QVariant locale() const { return QString::fromStdString(locale_.value_or(std::string())); }

    // The option's text in the interface language.
    Q_INVOKABLE QString localeText(const QVariant& option) const;
    // Stores the choice ("" for the system's language).
    Q_INVOKABLE void setLocale(const QVariant& option);
    // The disclaimer: anything but "Agree" ends the program in order.
    Q_INVOKABLE void disclaimer();
    // The loopback tool: Linux has no such tool and no elevated start; the
    // row does nothing.
    Q_INVOKABLE void loopback() {}

    // Tests: what a declined disclaimer runs (default: the orderly exit).
    void setExit(std::function<void()> exit) { exit_ = std::move(exit); }

  signals:
    void changed();

  private:
    void read();

    QVariantList moreRows_;
    bool developerMode_ = false;
    std::optional<std::string> locale_;
    std::function<void()> exit_;
};

class AboutViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString version READ version CONSTANT)
    // {name, avatar} per contributor; avatar is a path in the asset folder.
    Q_PROPERTY(QVariantList contributors READ contributors CONSTANT)
    // {title, url} per outside link (the title a text key, or a literal).
    Q_PROPERTY(QVariantList links READ links CONSTANT)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)

  public:
    explicit AboutViewModel(QObject* parent = nullptr);

    QString version() const;
    QVariantList contributors() const;
    QVariantList links() const;
    bool checking() const { return checking_; }

    // A tap on the icon and name; the fifth quick one turns developer mode on.
    // A picture of the asset folder by its relative path; empty when missing.
    Q_INVOKABLE QUrl asset(const QString& path) const;
    Q_INVOKABLE void tapIcon();
    Q_INVOKABLE void checkUpdate();
    // Asks, then opens the link (http and https only).
    Q_INVOKABLE void openLink(int index);

    // Tests: the clock of the tap rule.
    void setClock(std::function<DeveloperTapCounter::Clock::time_point()> now) { now_ = std::move(now); }

  signals:
    void checkingChanged();

  private:
    DeveloperTapCounter taps_;
    std::function<DeveloperTapCounter::Clock::time_point()> now_;
    bool checking_ = false;
};

class DeveloperViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool developerMode READ developerMode WRITE setDeveloperMode NOTIFY changed)
    Q_PROPERTY(bool canCrashCore READ canCrashCore CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

  public:
    explicit DeveloperViewModel(QObject* parent = nullptr);

    bool developerMode() const { return developerMode_; }
    void setDeveloperMode(bool on);
    bool canCrashCore() const;
    bool busy() const { return busy_; }

    Q_INVOKABLE void messageTest();
    // A thousand info lines "[i]<random text>" into the logs.
    Q_INVOKABLE void logsTest();
    // Asks first; then clears everything and ends the program.
    Q_INVOKABLE void clearData();
    // Removes profile and script files no record refers to.
    Q_INVOKABLE void pruneCache();

  signals:
    void changed();
    void busyChanged();
    // A command ran to its end (tests).
    void finished(const QString& command);

  private:
    void setBusy(bool busy);

    bool developerMode_ = false;
    bool busy_ = false;
};

}  // namespace brisel
