#pragma once

// One stand-in process for a whole suite, reset before each test, and the
// account layer's configuration pointed at it.

#include "app/custom/service/dns_txt_helper.h"
#include "app/custom/service/domain_util.h"
#include "tests/net_standin/standin_harness.h"

#include <gtest/gtest.h>

#include <memory>

namespace brisel::test {

class StandinSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { standin_ = std::make_unique<StandinProcess>(); }
    static void TearDownTestSuite() { standin_.reset(); }
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test goes on without a
        // process to talk to.
        ASSERT_TRUE(standin_ && standin_->announce.is_object());
        control(*standin_, {{"reset", true}});
    }

    static StandinProcess& standin() { return *standin_; }
    static void faults(const Json& request) { control(*standin_, request); }

    static QString backend() { return QString::fromStdString(standin_->backend()); }
    static QString mirror() { return QString::fromStdString(standin_->announce.value("mirror", "")); }

    static DnsLookupConfig dnsConfig() {
        DnsLookupConfig config;
        config.ownerName = QString::fromStdString(standin_->dnsName());
        for (std::size_t i = 0; i < 4; ++i) {
            config.resolvers.push_back({QHostAddress::LocalHost, standin_->resolverPort(i)});
        }
        return config;
    }
    static DiscoveryConfig discoveryConfig() {
        DiscoveryConfig config;
        for (const auto& list : standin_->announce.at("bootstrapLists")) {
            config.bootstrapLists.push_back(QString::fromStdString(list.get<std::string>()));
        }
        config.dns = dnsConfig();
        return config;
    }

  private:
    // One pointer shared by all derived suites. That works because suites run one after another,
    // each dropping its process before the next starts one.
    static inline std::unique_ptr<StandinProcess> standin_;
};

}  // namespace brisel::test
