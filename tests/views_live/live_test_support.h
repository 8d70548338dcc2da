#pragma once

// Shared parts of the live views' tests: a model checker that also fails
// on resets, and entries made to measure.

#include "app/models/core_data.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>
#include <string>

namespace brisel::test {

// QAbstractItemModelTester plus a count of resets.
class ModelWatch {
  public:
    explicit ModelWatch(QAbstractItemModel* model)
        : tester_(std::make_unique<QAbstractItemModelTester>(
              model, QAbstractItemModelTester::FailureReportingMode::Fatal)),
          resets_(model, &QAbstractItemModel::modelReset) {}
    int resets() const { return static_cast<int>(resets_.count()); }

  private:
    std::unique_ptr<QAbstractItemModelTester> tester_;
    QSignalSpy resets_;
};

inline TrackerInfo connection(const std::string& id, const std::string& host = "example.com",
                              std::vector<std::string> chains = {"DIRECT"}, const std::string& process = "",
                              std::int64_t up = 0, std::int64_t down = 0) {
    TrackerInfo info;
    info.id = id;
    info.upload = up;
    info.download = down;
    info.start = DateTime::now();
    info.metadata.network = "tcp";
    info.metadata.host = host;
    info.metadata.destinationIP = "93.184.216.34";
    info.metadata.destinationPort = "443";
    info.metadata.process = process;
    info.chains = std::move(chains);
    info.rule = "Match";
    return info;
}

}  // namespace brisel::test
