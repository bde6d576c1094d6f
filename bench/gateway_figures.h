#pragma once
// The gateway's figures from the raw files of its blocks: Modbus TCP answers timed by
// the load client, MQTT state messages matched to the meter replies they carry, and
// resident memory over a long poll. No I/O, like bench/figures.h.

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "bench/mbap_client.h"
#include "bench/stamps.h"

namespace orlenta::bench {

// One request of the Modbus load client (bench/modbus_load.cpp), as its
// "modbus SENT DONE STATUS" line gives it.
struct TModbusAnswer {
  std::int64_t SentNs = 0;
  std::int64_t DoneNs = 0;  // when the whole answer was read; 0 without one
  int Status = 0;           // as bench/mbap_client.h has it
};

std::vector<TModbusAnswer> ParseModbusLines(std::string_view text);

// The requests sent within [from_ns, to_ns]: how long each waited for its answer, in
// ns, an unanswered one as infinity (so that it counts against every percentile), and
// how they ended.
struct TModbusFigures {
  std::vector<double> LatenciesNs;
  std::size_t Registers = 0, Exceptions = 0, Unanswered = 0, Nonsense = 0;
};
TModbusFigures ModbusFigures(const std::vector<TModbusAnswer>& answers, std::int64_t from_ns, std::int64_t to_ns);

// A value reply as the simulator wrote it: whose, which parameter, the number it
// carried and when its last byte went out.
struct TValueReply {
  std::uint16_t Address = 0;
  std::uint8_t Param = 0;
  float Value = 0;
  std::int64_t LastByteNs = 0;
};

// The value replies of the stamps, each after its ReadValue request; a reply cut short
// or with a wrong checksum is left out.
std::vector<TValueReply> ValueReplies(const std::vector<TStamp>& stamps);

// One state message as the subscriber (bench/mqtt_listen.cpp) took it:
// "state ARRIVAL RETAINED ADDRESS P1 P2 P3", nan for a parameter the message lacks.
struct TStateMessage {
  std::int64_t ArrivalNs = 0;
  bool Retained = false;
  std::uint16_t Address = 0;
  std::array<float, 3> Values{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::quiet_NaN()};
};
std::vector<TStateMessage> ParseStateLines(std::string_view text);

// Each message that arrived within [from_ns, to_ns], retained ones left out, matched to
// the reply it carries: the latest value reply of its meter out before it arrived whose
// number is the one the message has for that parameter. The latency runs from that
// reply's last byte to the message's arrival.
struct TStateLatencies {
  std::vector<double> LatenciesNs;
  std::size_t Unmatched = 0;  // no reply of its meter carried what it says
};
TStateLatencies StateLatencies(const std::vector<TValueReply>& replies, const std::vector<TStateMessage>& messages,
                               std::int64_t from_ns, std::int64_t to_ns);

// Resident memory sampled over a long poll ("rss AT_NS KIB" lines), and what the soak
// put on the gateway meanwhile ("faults N", "broker-restarts N").
struct TRssSample {
  std::int64_t AtNs = 0;
  std::int64_t Kib = 0;
};
struct TRssTrace {
  std::vector<TRssSample> Samples;
  long Faults = 0;
  long BrokerRestarts = 0;
};
TRssTrace ParseRssTrace(std::string_view text);

// The least-squares slope of the samples, in KiB per hour; 0 with fewer than two
// samples or all at one moment.
double RssSlopeKibPerHour(const std::vector<TRssSample>& samples);

}  // namespace orlenta::bench
