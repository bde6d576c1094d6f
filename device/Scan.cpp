/*
 * Walks speeds and addresses in nested loops, setting the line before each exchange and collecting
 * the accepted replies. The line keeps speed, time-out and address between calls, so they are set
 * before TryExchange. A stop ends the address loop, and the hooks may be left empty.
 */
#include "device/Scan.h"

#include "protocol/frame.h"
#include "protocol/reply.h"
#include "protocol/wire_time.h"

namespace orlenta {
namespace {

// Beyond the wire time: the meter's turnaround and the converter's latency.
constexpr int kScanMarginMs = 50;

}  // namespace

std::chrono::milliseconds ScanTimeout(int baud) {
  const int bytes = kCommands[ReadSerial].ReqLen + kCommands[ReadSerial].AnsLen;
  // The division rounds down, so the 1 ms added keeps the wire time from being cut short.
  return std::chrono::milliseconds(bytes * kBitsPerChar * 1000 / baud + 1 + kScanMarginMs);
}

std::vector<TScanAnswer> ScanLine(TScanLine& line, const TScanPlan& plan, const TScanHooks& hooks) {
  std::vector<TScanAnswer> found;
  long long done = 0;
  auto stopped = [&] { return hooks.Stopped && hooks.Stopped(); };
  for (int baud : plan.Bauds) {
    line.SetBaud(baud);
    line.SetTimeout(plan.Timeout.value_or(ScanTimeout(baud)));
    for (int address = plan.From; address <= plan.To && !stopped(); ++address) {
      line.SetAddress(static_cast<std::uint16_t>(address));
      const TExchangeEnd end = line.TryExchange(ReadSerial);
      std::optional<TScanAnswer> answer;
      if (end.Outcome == TOutcome::Accepted) {
        const TSerialReply serial = ReplySerial(end.Reply.data());
        answer = TScanAnswer{
            AddressAt(end.Reply.data()), baud, {serial.Serial, 2000 + serial.YearLess2000, serial.ParamCount}};
        found.push_back(*answer);
      }
      ++done;
      if (hooks.Asked) hooks.Asked(done, baud, answer);
    }
  }
  return found;
}

long long ScanSecondsLeft(long long elapsed_ms, long long done, long long total) {
  // For example, 30 of 120 done in 6000 ms leaves 6000 * 90 / 30 / 1000 = 18 s; with none done
  // there is no pace, hence 0.
  return done > 0 ? elapsed_ms * (total - done) / done / 1000 : 0;
}

}  // namespace orlenta
