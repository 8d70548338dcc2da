#pragma once

// Observable state cells: the client's shared state as objects that views
// bind to and actions change.
//
// - `Cell<T>` holds one immutable value. `value()` reads it, `set(next)`
//   replaces it, `update(transform)` replaces it by `transform(value())`.
//   Both store and notify only when the new value differs by the rules of
//   cell_update.h (records by their fields, optional numbers by presence,
//   NaN always, shared buffers by identity); an equal value is dropped
//   silently. A change emits `changed()` exactly once.
// - `DerivedCell<T>` computes its value from other cells. It recomputes
//   whenever one of its sources changes and publishes only when the result
//   differs, so its listeners hear of real changes only. A derived cell
//   nothing listens to computes nothing then: it computes on its next read
//   (or when a listener connects), so a large value nobody observes is not
//   copied and compared at each change of its sources.
// - For QML every cell has `value` (the value through its JSON writer as
//   QVariant maps, lists and scalars; see json_variant.h), built at most
//   once per change and only when read, and `name` (its name, e.g.
//   "initProvider", or "loadingProvider(profiles)" for a family member).
//   QML never writes a cell: it calls actions or invokables.
//
//   Cell<bool> init("initProvider", false);
//   DerivedCell<bool> ready("readyProvider", [&] { return init.value(); }, {&init});
//   listen(ready, this, [](bool now) { ... });   // on every published change
//   init.set(true);                               // ready publishes true once
//
// Everything here lives on the UI thread.

#include "app/common/cell_update.h"
#include "app/state/json_variant.h"

#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace brisel {

// What every cell shares: its name, its change signal and its QML form.
class CellBase : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Cell)
    QML_UNCREATABLE("cells are made by the state container")
    Q_PROPERTY(QVariant value READ variant NOTIFY changed)
    Q_PROPERTY(QString name READ name CONSTANT)

  public:
    explicit CellBase(QString name, QObject* parent = nullptr);
    ~CellBase() override;

    QString name() const { return name_; }
    // The value's QML form, built on the first read after a change.
    QVariant variant() const;

  signals:
    // The value was replaced by one that differs.
    void changed();

  protected:
    // Forgets the QML form and emits `changed`.
    void notifyChanged();
    // Forgets the QML form only.
    void forgetVariant() const { variantBuilt_ = false; }
    virtual QVariant makeVariant() const = 0;

  private:
    QString name_;
    mutable QVariant variant_;
    mutable bool variantBuilt_ = false;
};

template <class T>
class Cell : public CellBase, public CellUpdateMixin<Cell<T>, T> {
  public:
    using ValueType = T;

    Cell(QString name, T initial, QObject* parent = nullptr)
        : CellBase(std::move(name), parent), value_(std::move(initial)) {}

    const T& value() const { return value_; }

    // Replaces the value unless it equals the current one; answers whether
    // it changed (and so notified).
    bool set(T next) {
        if (!updateShouldNotify(value_, next)) {
            return false;
        }
        setValue(std::move(next));
        return true;
    }

    // update(transform): inherited from CellUpdateMixin, same rule as set.

  protected:
    QVariant makeVariant() const override { return toVariant(value_); }

  private:
    friend class CellUpdateMixin<Cell<T>, T>;
    // Called only with a value that differs.
    void setValue(T next) {
        value_ = std::move(next);
        notifyChanged();
    }

    T value_;
};

// A cell computed from other cells (plain, derived, asynchronous, family
// members): `compute` reads the sources' values. Sources must outlive it.
template <class T>
class DerivedCell : public CellBase {
  public:
    using ValueType = T;

    DerivedCell(QString name, std::function<T()> compute, std::initializer_list<const CellBase*> sources,
                QObject* parent = nullptr)
        : DerivedCell(std::move(name), std::move(compute), std::vector<const CellBase*>(sources), parent) {}

    DerivedCell(QString name, std::function<T()> compute, const std::vector<const CellBase*>& sources,
                QObject* parent = nullptr)
        : CellBase(std::move(name), parent), compute_(std::move(compute)), value_(compute_()) {
        for (const CellBase* source : sources) {
            connect(source, &CellBase::changed, this, &DerivedCell::recompute);
        }
    }

    const T& value() const {
        if (stale_) refresh();
        return value_;
    }

    // Computes again and publishes the result when it differs; with no
    // listener, only notes that the value must be computed when read.
    void recompute() {
        if (!isSignalConnected(QMetaMethod::fromSignal(&CellBase::changed))) {
            stale_ = true;
            forgetVariant();
            return;
        }
        if (stale_) refresh();
        T next = compute_();
        if (!updateShouldNotify(value_, next)) {
            return;
        }
        value_ = std::move(next);
        notifyChanged();
    }

  protected:
    QVariant makeVariant() const override { return toVariant(value()); }
    // A listener starts from the current value.
    void connectNotify(const QMetaMethod& signal) override {
        if (stale_ && signal == QMetaMethod::fromSignal(&CellBase::changed)) refresh();
    }

  private:
    // Nobody heard of the changes it missed: no notification.
    void refresh() const {
        value_ = compute_();
        stale_ = false;
    }

    std::function<T()> compute_;
    mutable T value_;
    mutable bool stale_ = false;
};

// A derived cell that follows one projection of one cell.
template <class Source, class Project>
auto project(QString name, const Source& source, Project projection) {
    using T = std::decay_t<decltype(projection(source.value()))>;
    return std::make_unique<DerivedCell<T>>(
        std::move(name), [&source, projection] { return projection(source.value()); },
        std::vector<const CellBase*>{&source});
}

// Calls `onChange(cell.value())` after each published change of `cell`
// while `context` lives.
template <class C, class F>
QMetaObject::Connection listen(const C& cell, const QObject* context, F onChange) {
    return QObject::connect(&cell, &CellBase::changed, context,
                            [&cell, onChange = std::move(onChange)] { onChange(cell.value()); });
}

}  // namespace brisel
