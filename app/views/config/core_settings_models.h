#pragma once

// The view models of the core settings pages beyond the single-field rows
// (core_option_field.h): the ports form, the user-agent dialog, the DNS
// and ports resets, the excluded Wi-Fi names and the geo resources.

#include "app/enum/enum.h"
#include "app/models/core_options.h"
#include "app/state/cell.h"
#include "app/state/keyed_sets.h"
#include "app/views/config/rules/core_settings_rules.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>
#include <optional>

namespace brisel {

class SettingsCells;
class TransientCells;

// The input dialogs' checks for QML: an error text, empty when valid.
class CoreSettingsChecks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    Q_INVOKABLE QString keepAlive(const QString& text) const { return core_settings::keepAliveError(text); }
    Q_INVOKABLE QString testUrl(const QString& text) const { return core_settings::testUrlError(text); }
    Q_INVOKABLE QString geoInterval(const QString& text) const {
        return core_settings::geoIntervalError(text);
    }
    Q_INVOKABLE QString geoUrl(const QString& text) const { return core_settings::geoUrlError(text); }
    // "emptyTip" with the text of `titleKey` for an empty text.
    Q_INVOKABLE QString notEmpty(const QString& text, const QString& titleKey) const;
    Q_INVOKABLE QString defaultTestUrl() const;
    Q_INVOKABLE bool listenBindsAll(const QString& listen) const {
        return core_settings::listenBindsAll(listen);
    }
};

// The ports dialog's five fields. Texts start from the stored ports; errors
// show once a field was edited or a submit checked the form.
class PortsForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList texts READ texts NOTIFY textsChanged)
    Q_PROPERTY(QStringList errors READ errors NOTIFY errorsChanged)
    Q_PROPERTY(bool more READ more WRITE setMore NOTIFY moreChanged)
    Q_PROPERTY(QStringList labelKeys READ labelKeys CONSTANT)

  public:
    explicit PortsForm(QObject* parent = nullptr);
    explicit PortsForm(SettingsCells* settings, QObject* parent = nullptr);

    QStringList texts() const;
    // The shown error of every field; empty until shown.
    QStringList errors() const;
    bool more() const { return more_; }
    void setMore(bool more);
    QStringList labelKeys() const;

    Q_INVOKABLE void edit(int field, const QString& text);
    // Checks all five fields, shown or hidden. Valid: stores the five ports
    // in one update and answers true. Otherwise the messages show, and a
    // failing hidden field brings the extra fields into view.
    Q_INVOKABLE bool submit();
    // The stored defaults: mixed port 7890, the others off, in one update.
    Q_INVOKABLE void resetPorts();

  signals:
    void textsChanged();
    void errorsChanged();
    void moreChanged();

  private:
    SettingsCells* settings_;
    core_settings::PortTexts texts_;
    std::array<bool, core_settings::kPortFieldCount> edited_{};
    bool checked_ = false;
    bool more_ = false;
};

// The user-agent dialog's choice: opened from the stored agent and the
// remembered custom text; `apply` stores a closed dialog's result.
class UaChoice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString group READ group WRITE setGroup NOTIFY changed)
    Q_PROPERTY(QString customText READ customText WRITE setCustomText NOTIFY changed)
    Q_PROPERTY(QString customError READ customError NOTIFY changed)
    Q_PROPERTY(bool customSelected READ customSelected NOTIFY changed)
    Q_PROPERTY(QStringList presets READ presets CONSTANT)
    Q_PROPERTY(QString customSentinel READ customSentinel CONSTANT)

  public:
    explicit UaChoice(QObject* parent = nullptr);
    explicit UaChoice(SettingsCells* settings, QObject* parent = nullptr);

    QString group() const { return group_; }
    void setGroup(const QString& group);
    QString customText() const { return customText_; }
    void setCustomText(const QString& text);
    QString customError() const;
    bool customSelected() const;
    QStringList presets() const { return core_settings::uaPresets(); }
    QString customSentinel() const { return QString::fromLatin1(core_settings::kCustomUa); }

    // Starts again from the stored values.
    Q_INVOKABLE void open();
    // Submit: none (undefined) when the custom text is refused, else the
    // result {text, custom}.
    Q_INVOKABLE QVariant submit();
    // Stores a result {text, custom}; nothing for none.
    Q_INVOKABLE void apply(const QVariant& result);

  signals:
    void changed();

  private:
    SettingsCells* settings_;
    QString group_;
    QString customText_;
    bool checked_ = false;
};

// The DNS reset (only the DNS block goes back to its defaults) and the DNS
// listener's warning.
class CoreSettingsActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The DNS listener binds every interface while LAN access is off.
    Q_PROPERTY(bool dnsAnswersNetwork READ dnsAnswersNetwork NOTIFY dnsAnswersNetworkChanged)

  public:
    explicit CoreSettingsActions(QObject* parent = nullptr);
    explicit CoreSettingsActions(SettingsCells* settings, QObject* parent = nullptr);

    bool dnsAnswersNetwork() const { return dnsAnswersNetwork_; }

    Q_INVOKABLE void resetDns();

  signals:
    void dnsAnswersNetworkChanged();

  private:
    void refresh();

    SettingsCells* settings_;
    bool dnsAnswersNetwork_ = false;
};

// The excluded Wi-Fi names in list order, with the page's selection.
class SsidListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(QStringList names READ names NOTIFY countChanged)

  public:
    enum Role { NameRole = Qt::UserRole + 1, SelectedRole };

    explicit SsidListModel(QObject* parent = nullptr);
    explicit SsidListModel(SettingsCells* settings, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(names_.size()); }
    int selectedCount() const;
    QStringList names() const { return names_; }

    // The dialog's check for `text`; `own` is the edited name, or undefined
    // when adding.
    Q_INVOKABLE QString check(const QString& text, const QVariant& own) const;
    // Stores a closed dialog's result: appended, or the edited name removed
    // and the result appended; nothing when unchanged or none.
    Q_INVOKABLE void apply(const QVariant& own, const QVariant& result);
    Q_INVOKABLE void toggleSelected(const QString& name);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    // Removes the selection in one update (after the page asked).
    Q_INVOKABLE void removeSelected();
    Q_INVOKABLE bool move(int from, int to);

  signals:
    void countChanged();
    void selectionChanged();

  private:
    void sync();
    QStringList selected() const;
    void setSelected(const QStringList& names);

    SettingsCells* settings_;
    QStringList names_;
    std::shared_ptr<KeyedSetCell> selection_;
};

// The four geo data files with their addresses, details and updating flags.
class GeoResourcesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

  public:
    enum Role { NameRole = Qt::UserRole + 1, UrlRole, DefaultUrlRole, DetailsRole, UpdatingRole };

    explicit GeoResourcesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The address dialog's check.
    Q_INVOKABLE QString urlError(const QString& text) const;
    // Stores a returned address when it differs from the current one.
    Q_INVOKABLE void setUrl(int row, const QVariant& url);
    // Asks the core to update the file now.
    Q_INVOKABLE void sync(int row);
    // The file's details again (after an update).
    Q_INVOKABLE void refreshDetails();

    static QString fileNameOf(GeoResource resource);

  private:
    QCoro::Task<void> runSync(GeoResource resource);
    void watchFlags();

    SettingsCells* settings_ = nullptr;
    TransientCells* transient_ = nullptr;
    std::array<std::shared_ptr<Cell<bool>>, 4> flags_;
    GeoXUrl shown_;
};

}  // namespace brisel
