#pragma once
// MQTT for brokers and Home Assistant: the gateway's status (also its Last Will), each
// meter's availability and state, and discovery, all retained, published from what the
// lines last read. The table is read and every payload made on the thread that made the
// publisher; libmosquitto runs on a thread of its own (TMqttLink), which only gets the
// finished messages, so that nothing it waits for holds up that thread.

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gateway/Config.h"
#include "gateway/Log.h"
#include "gateway/MeterTable.h"
#include "link/Clock.h"

namespace orlenta::gateway {

class TMqttPublisher : public QObject {
  Q_OBJECT

 public:
  // The table and the clock outlive the publisher; what it publishes is read from the
  // table when due. The clock is the gateway's: every delay of the publisher and of its
  // session (the rate of states, the wait before the old manifest is acted on, the
  // delay before trying a broker again, the time a broker has to answer) runs on it.
  TMqttPublisher(const std::string& gateway, const TMqttConfig& config, const TMeterTable& table, TClock& clock,
                 TLog log = {}, QObject* parent = nullptr);
  // "offline" for the gateway and every meter, then a clean disconnect (bounded wait).
  ~TMqttPublisher() override;

  // Connects in the background; a broker that is down is tried again with a growing
  // delay. A password file that cannot be read is logged and nothing connects.
  void Start();
  bool Connected() const;
  // The broker owes an answer: to the connection being made, a message (on a test's
  // clock each is followed by a round trip), or the round trip that fetches the old
  // manifest. What a test on its own clock waits for before it lets time pass.
  bool AwaitingBroker() const;
  // How many messages went out so far (to the broker once none is awaited).
  std::uint64_t Sent() const;

  // What the gateway tells, each after the table has taken it.
  void MeterStateChanged(const TMeterKey& meter);
  // Who the meter is, or a parameter's unit and decimal point, became known.
  void MeterDescribed(const TMeterKey& meter);
  void ValueRead(const TMeterKey& meter, std::uint8_t param);
  // After a reload: the meters no longer in the table get empty retained discovery,
  // availability and state; the others are published again as they are read.
  void MetersGone(const std::vector<TMeterKey>& gone);
  // The gateway is renamed: as it goes, this publisher empties everything it retained
  // under the old name, the status and the manifest too, instead of saying "offline";
  // not while another gateway of that name seems to share the broker.
  void LeaveNothingBehind();

 signals:
  void ConnectedChanged(bool connected);

 private:
  class TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace orlenta::gateway
