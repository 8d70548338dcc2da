#pragma once

// Keyed families of cells: one member cell per key, made on first use.
//
// `watch(key)` answers a shared handle to the key's member; equal keys reach
// the same member. In a family made with `keepAlive`, members live as long
// as the family; otherwise a member lives while a handle to it lives and is
// gone with the last one, so the next `watch` starts it afresh from its
// initial value. A member's name is the family's name with the key in
// parentheses: "loadingProvider(profiles)".
//
//   Family<std::string, Cell<bool>> updating("isUpdatingProvider",
//       [](const QString& name, const std::string&) { return std::make_unique<Cell<bool>>(name, false); });
//   auto flag = updating.watch("profile_1");   // the handle keeps it alive
//   flag->set(true);
//
// QML reaches a member through `CellHandle { family: ...; key: ... }`, which
// holds a handle while the QML object lives. Keys come from QML through
// FamilyKey<K>::fromVariant (texts, integers, enumerations by their text).

#include "app/enum/enum_support.h"
#include "app/state/cell.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace brisel {

// How a key reads from QML and shows in a member's name.
template <class K, class = void>
struct FamilyKey;

template <>
struct FamilyKey<std::string> {
    static std::optional<std::string> fromVariant(const QVariant& v) {
        if (!v.canConvert<QString>()) {
            return std::nullopt;
        }
        return v.toString().toStdString();
    }
    static QString text(const std::string& key) { return QString::fromStdString(key); }
};

template <>
struct FamilyKey<QString> {
    static std::optional<QString> fromVariant(const QVariant& v) {
        if (!v.canConvert<QString>()) {
            return std::nullopt;
        }
        return v.toString();
    }
    static QString text(const QString& key) { return key; }
};

template <class K>
struct FamilyKey<K, std::enable_if_t<std::is_integral_v<K>>> {
    static std::optional<K> fromVariant(const QVariant& v) {
        bool ok = false;
        const qlonglong n = v.toString().toLongLong(&ok);  // ids may come as text
        if (!ok) {
            return std::nullopt;
        }
        return static_cast<K>(n);
    }
    static QString text(K key) { return QString::number(key); }
};

template <BriselEnum E>
struct FamilyKey<E> {
    static std::optional<E> fromVariant(const QVariant& v) {
        return enumFromText<E>(v.toString().toStdString());
    }
    static QString text(E key) { return QString::fromStdString(std::string(enumText(key))); }
};

// The type-erased side, for QML and CellHandle.
class FamilyBase : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Family)
    QML_UNCREATABLE("families are made by the state container")
    Q_PROPERTY(QString name READ name CONSTANT)

  public:
    explicit FamilyBase(QString name, QObject* parent = nullptr);
    ~FamilyBase() override;

    QString name() const { return name_; }
    QString memberName(const QString& keyText) const { return name_ + '(' + keyText + ')'; }
    // A handle to the member of a key given by QML; none for a key that
    // does not read as this family's key.
    virtual std::shared_ptr<CellBase> watchVariant(const QVariant& key) = 0;

  private:
    QString name_;
};

template <class K, class Member>
class Family : public FamilyBase {
    static_assert(std::is_base_of_v<CellBase, Member>);

  public:
    using Key = K;
    // Makes the member of a key; `name` is its "family(key)" name.
    using Factory = std::function<std::unique_ptr<Member>(const QString& name, const K& key)>;

    Family(QString name, Factory factory, bool keepAlive = false, QObject* parent = nullptr)
        : FamilyBase(std::move(name), parent),
          factory_(std::move(factory)),
          keepAlive_(keepAlive),
          registry_(std::make_shared<Registry>()) {}

    ~Family() override {
        // Handles may outlive the family; their members stay valid with
        // them, the registry forgets them.
        registry_->members.clear();
        kept_.clear();
    }

    // A handle to the key's member, made when none lives.
    std::shared_ptr<Member> watch(const K& key) {
        auto& slot = registry_->members[key];
        if (auto live = slot.lock()) {
            return live;
        }
        std::weak_ptr<Registry> registry = registry_;
        Member* made = factory_(memberName(FamilyKey<K>::text(key)), key).release();
        std::shared_ptr<Member> member(made, [registry, key](Member* gone) {
            if (auto r = registry.lock()) {
                auto it = r->members.find(key);
                if (it != r->members.end() && it->second.expired()) {
                    r->members.erase(it);
                }
            }
            delete gone;
        });
        slot = member;
        if (keepAlive_) {
            kept_[key] = member;
        }
        return member;
    }

    // The key's member when one lives; never makes one.
    Member* peek(const K& key) const {
        auto it = registry_->members.find(key);
        if (it == registry_->members.end()) {
            return nullptr;
        }
        return it->second.lock().get();
    }

    std::size_t liveCount() const {
        std::size_t n = 0;
        for (const auto& [key, member] : registry_->members) {
            n += member.expired() ? 0 : 1;
        }
        return n;
    }

    std::shared_ptr<CellBase> watchVariant(const QVariant& key) override {
        auto parsed = FamilyKey<K>::fromVariant(key);
        if (!parsed) {
            return nullptr;
        }
        return watch(*parsed);
    }

  private:
    struct Registry {
        std::map<K, std::weak_ptr<Member>> members;
    };

    Factory factory_;
    bool keepAlive_;
    std::shared_ptr<Registry> registry_;
    std::map<K, std::shared_ptr<Member>> kept_;
};

// A QML object that holds a handle to one family member while it lives:
//   CellHandle { id: busy; family: Store.loading; key: "profiles" }
//   BusyIndicator { running: busy.value }
class CellHandle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisel::FamilyBase* family READ family WRITE setFamily NOTIFY familyChanged)
    Q_PROPERTY(QVariant key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(brisel::CellBase* cell READ cell NOTIFY cellChanged)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)

  public:
    explicit CellHandle(QObject* parent = nullptr);
    ~CellHandle() override;

    FamilyBase* family() const { return family_; }
    void setFamily(FamilyBase* family);
    QVariant key() const { return key_; }
    void setKey(const QVariant& key);
    CellBase* cell() const { return member_.get(); }
    QVariant value() const;

  signals:
    void familyChanged();
    void keyChanged();
    void cellChanged();
    void valueChanged();

  private:
    void rebind();

    QPointer<FamilyBase> family_;
    QVariant key_;
    std::shared_ptr<CellBase> member_;
    QMetaObject::Connection memberChanged_;
};

}  // namespace brisel
