#pragma once
// The topics of the gateway "gw" of the MQTT tests, with its meters on the line "line1",
// and what a broker keeps of them.

#include <map>
#include <string>

#include "tests/support/mqtt_subscriber.h"

namespace orlenta::testing {

inline const std::string kStatus = "orlenta/gw/status";
inline std::string Availability(int address) {
  return "orlenta/gw/line1/" + std::to_string(address) + "/availability";
}
inline std::string State(int address) { return "orlenta/gw/line1/" + std::to_string(address) + "/state"; }
inline std::string Sensor(int address, int param) {
  return "homeassistant/sensor/orlenta_gw_line1_" + std::to_string(address) + "_p" + std::to_string(param) + "/config";
}
inline const std::string kGatewayConfig = "homeassistant/binary_sensor/orlenta_gw/config";

// What the broker on the port keeps, as a client subscribing now gets it: the retained
// message of each topic (what is published meanwhile comes after, not retained). Empty,
// with a failure of the test, when no subscription is had.
std::map<std::string, TMqttMessage> Kept(int port);

// Back on a broker that kept nothing, the gateway has published everything again: its
// status and discovery, and meter 5's sensor, availability and state, as `after` (a
// subscriber since before) saw them come; the broker keeps meter 5 "online", with a state.
void ExpectMeter5PublishedAgain(TMqttSubscriber& after, int port);

}  // namespace orlenta::testing
