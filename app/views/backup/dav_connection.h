#pragma once

// The WebDAV target's reachability for the backup page: a client for the
// stored target (a new one on every change, so a new file name reaches the
// next run at once) and whether its server answers. Only a change of
// address, account or password starts a new check; a generation counter
// drops the answer of a check that a newer one replaced, and after
// `dispose` nothing changes the value any more.

#include "app/models/dav_props.h"
#include "app/net/dav_client.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace brisel {

class DAVConnectionController : public QObject {
    Q_OBJECT

  public:
    using Factory = std::function<std::shared_ptr<DAVClient>(const DAVProps&)>;

    // Without a factory, clients with the default time-outs.
    explicit DAVConnectionController(Factory factory = {}, QObject* parent = nullptr);
    ~DAVConnectionController() override;

    // Hands over the stored target (none without one).
    QCoro::Task<void> update(std::optional<DAVProps> props);
    void dispose();

    // None while a check runs or before the first; true when the server
    // answered, false otherwise (also without a target).
    std::optional<bool> value() const { return value_; }
    // The client of the present target; null without one.
    std::shared_ptr<DAVClient> client() const { return client_; }
    int generation() const { return generation_; }

  signals:
    void valueChanged();

  private:
    void setValue(std::optional<bool> value);

    Factory factory_;
    std::shared_ptr<DAVClient> client_;
    std::optional<DAVProps> last_;
    bool given_ = false;
    int generation_ = 0;
    bool disposed_ = false;
    std::optional<bool> value_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
