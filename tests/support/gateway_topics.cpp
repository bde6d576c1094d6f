#include "tests/support/gateway_topics.h"

#include <gtest/gtest.h>

namespace orlenta::testing {

std::map<std::string, TMqttMessage> Kept(int port) {
  TMqttSubscriber view(port);
  EXPECT_TRUE(view.Sync()) << "no subscription";
  std::map<std::string, TMqttMessage> kept;
  for (const TMqttMessage& m : view.Messages())
    if (m.Retained) kept.emplace(m.Topic, m);
  return kept;
}

void ExpectMeter5PublishedAgain(TMqttSubscriber& after, int port) {
  for (const std::string& topic : {kStatus, kGatewayConfig, Sensor(5, 1), Availability(5), State(5)})
    EXPECT_TRUE(after.WaitFor(topic)) << topic;
  const auto kept = Kept(port);
  EXPECT_EQ(kept.contains(Availability(5)) ? kept.at(Availability(5)).Payload : "none", "online");
  EXPECT_TRUE(kept.contains(State(5)));
}

}  // namespace orlenta::testing
