#pragma once
// Tests of the gateway in the test's own process on its clock (TGatewayOnClock): the
// gateways stopped at the end and, when the test failed, what each of them logged; with
// a broker of its own in a private folder, what the broker logged too.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>

#include "tests/support/gateway_on_clock.h"
#include "tests/support/mqtt_broker.h"

namespace orlenta::testing {

class TGatewayOnClockTest : public ::testing::Test {
 protected:
  void TearDown() override {
    gateway_.Stop();
    if (!HasFailure()) return;
    for (std::size_t i = 0; i < gateway_.Started(); ++i)
      std::fprintf(stderr, "gateway %zu's log:\n%s\n", i, gateway_.Log(i).c_str());
    PrintOtherLogs();
  }
  // After a failure, what else the test's parts logged.
  virtual void PrintOtherLogs() {}

  TGatewayOnClock gateway_;
};

class TGatewayOnClockBrokerTest : public TGatewayOnClockTest {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  void PrintOtherLogs() override { std::fprintf(stderr, "broker log:\n%s\n", broker_.Log().c_str()); }

  // At the port, or one of the system's choosing when 0.
  void StartBroker(int port = 0) { ASSERT_TRUE(broker_.Start(port)) << broker_.Log(); }

  QTemporaryDir dir_;
  TMqttBroker broker_{dir_.path().toStdString()};
};

}  // namespace orlenta::testing
