#pragma once

// Asynchronous cells: a value that is loading, loaded (data) or failed
// (error). The cell starts loading at once through its loader coroutine;
// `invalidate()` loads again, keeping the last data while it loads, and a
// newer load wins over an older one still running. A cell without a loader
// is fed from outside (a watched query pushing fresh results through
// `setData` / `setError`).
//
// `setData(value)` makes the cell loaded at once, before whatever write
// follows it has completed (the optimistic change of the database cells).
//
// Notification: by default a change of state, data or error notifies; with
// `AsyncNotify::onDataChange` only a change of the data carried notifies
// (none while loading without earlier data).
//
// QML: `loading`, `error` (empty unless failed) and `value` (the data's QML
// form, null while none).
//
//   AsyncCell<std::vector<Script>> scripts("scriptsProvider", [&]() -> QCoro::Task<std::vector<Script>> {
//       co_return co_await dao.query();
//   });

#include "app/state/cell.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace brisel {

template <class T>
struct AsyncState {
    enum class Kind { loading, data, error };
    Kind kind = Kind::loading;
    std::optional<T> data;  // kept while a reload runs
    QString error;

    bool isLoading() const { return kind == Kind::loading; }
    bool hasData() const { return kind == Kind::data; }
    bool hasError() const { return kind == Kind::error; }
    friend bool operator==(const AsyncState& a, const AsyncState& b) {
        return a.kind == b.kind && a.error == b.error && !updateShouldNotify(a.data, b.data);
    }
};

enum class AsyncNotify { onStateChange, onDataChange };

class AsyncCellBase : public CellBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(AsyncCell)
    QML_UNCREATABLE("cells are made by the state container")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

  public:
    using CellBase::CellBase;

    virtual bool loading() const = 0;
    virtual QString error() const = 0;
    // Loads again (nothing for a cell fed from outside).
    Q_INVOKABLE virtual void invalidate() = 0;
};

template <class T>
class AsyncCell : public AsyncCellBase {
  public:
    using ValueType = AsyncState<T>;
    using Loader = std::function<QCoro::Task<T>()>;

    AsyncCell(QString name, Loader loader, AsyncNotify notify = AsyncNotify::onStateChange,
              QObject* parent = nullptr)
        : AsyncCellBase(std::move(name), parent), loader_(std::move(loader)), notify_(notify) {
        load();
    }

    const AsyncState<T>& value() const { return state_; }
    // The data, or `fallback` while there is none.
    T dataOr(T fallback) const { return state_.data ? *state_.data : std::move(fallback); }

    bool loading() const override { return state_.isLoading(); }
    QString error() const override { return state_.error; }

    void setData(T data) {
        ++generation_;  // an optimistic value outranks a load still running
        setState({AsyncState<T>::Kind::data, std::move(data), {}});
    }
    void setError(QString message) {
        ++generation_;
        setState({AsyncState<T>::Kind::error, state_.data, std::move(message)});
    }
    // Replaces the state by the notification rule above.
    void setState(AsyncState<T> next) {
        const bool differs = notify_ == AsyncNotify::onDataChange ? updateShouldNotify(state_.data, next.data)
                                                                  : updateShouldNotify(state_, next);
        state_ = std::move(next);
        if (differs) {
            notifyChanged();
        }
    }

    void invalidate() override { load(); }

  protected:
    QVariant makeVariant() const override {
        return state_.data ? toVariant(*state_.data) : QVariant::fromValue(nullptr);
    }

  private:
    void load() {
        if (!loader_) {
            return;
        }
        const std::uint64_t generation = ++generation_;
        setState({AsyncState<T>::Kind::loading, state_.data, {}});
        auto task = run(QPointer<AsyncCell>(this), generation, loader_);
        (void)task;  // runs on by itself
    }

    // Runs detached; touches the cell only while it lives and only when no
    // newer load or value came meanwhile.
    static QCoro::Task<> run(QPointer<AsyncCell> self, std::uint64_t generation, Loader loader) {
        std::optional<T> data;
        QString failure;
        try {
            auto task = loader();
            data = co_await task;
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        if (!self || self->generation_ != generation) {
            co_return;
        }
        if (data) {
            self->setState({AsyncState<T>::Kind::data, std::move(data), {}});
        } else {
            self->setState({AsyncState<T>::Kind::error, self->state_.data, failure});
        }
    }

    Loader loader_;
    AsyncNotify notify_;
    AsyncState<T> state_;
    std::uint64_t generation_ = 0;
};

}  // namespace brisel
