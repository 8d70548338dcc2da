#pragma once

// What the client's logic does to the proxies page's cells, for the Qt
// Quick tests: a configuration push switching the proxies' loading flag,
// and the core reporting no external providers, then the seeded ones again.

#include "app/providers/transient_cells.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace brisel::test {

class ProxiesProbe : public QObject {
    Q_OBJECT
  public:
    explicit ProxiesProbe(QObject* parent = nullptr);

    // Starts or stops the proxies' loading flag, as applying a
    // configuration does (a stop keeps the flag's minimum time).
    Q_INVOKABLE void setLoading(bool loading);
    // False: the providers cell holds none; true: the providers it held
    // before the first call.
    Q_INVOKABLE void setProvidersReported(bool reported);

  private:
    std::shared_ptr<Loading> loading_;
    // Shared by every probe: the providers the seed put in.
    static std::optional<std::vector<ExternalProvider>>& seeded();
};

}  // namespace brisel::test
