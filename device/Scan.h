#pragma once
// The search of a line for meters: every address of a range asked ReadSerial once, at
// each speed asked for; whoever answers with a correct CRC is there.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "device/DeviceInfo.h"
#include "device/Exchanger.h"

namespace orlenta {

// An exchanger whose address, speed and reply time-out the scan sets.
class TScanLine : public TExchanger {
 public:
  virtual void SetAddress(std::uint16_t address) = 0;
  virtual void SetBaud(int baud) = 0;
  virtual void SetTimeout(std::chrono::milliseconds timeout) = 0;
};

// What a ReadSerial exchange needs at this speed: request and reply on the wire, and a
// margin for the meter's turnaround and the converter's latency.
std::chrono::milliseconds ScanTimeout(int baud);

struct TScanPlan {
  int From = 0;
  int To = 247;
  std::vector<int> Bauds;
  // The same time-out at every speed; otherwise each speed's own ScanTimeout.
  std::optional<std::chrono::milliseconds> Timeout;

  long long Addresses() const { return static_cast<long long>(To - From + 1) * static_cast<long long>(Bauds.size()); }
};

struct TScanAnswer {
  std::uint16_t Address;  // as the reply itself tells it
  int Baud;
  TSerialInfo Serial;
};

struct TScanHooks {
  // Asked before each address: true ends the scan there.
  std::function<bool()> Stopped;
  // Told after each address: how many are done, at which speed, and its answer if any.
  std::function<void(long long done, int baud, const std::optional<TScanAnswer>& answer)> Asked;
};

// Every answer, in the order asked. Whatever the line throws (a port) goes on to the
// caller; the line is left at the last speed and time-out tried.
std::vector<TScanAnswer> ScanLine(TScanLine& line, const TScanPlan& plan, const TScanHooks& hooks = {});

// A rough time left, from the pace so far.
long long ScanSecondsLeft(long long elapsed_ms, long long done, long long total);

}  // namespace orlenta
