/*
 * Decides what the faults do to a reply and when each of its bytes is due. A hang-up or a withheld
 * reply returns early; otherwise the faults edit the frame or shift its start and spacing, and the
 * result goes out as one chunk, or as one chunk per byte when there is spacing. Between calls only
 * the generator of stray bytes changes, so their values depend on the seed and on how many were
 * drawn before.
 */
#include "sim/reply_shaper.h"

#include <algorithm>
#include <chrono>

#include "protocol/frame.h"

namespace orlenta::sim {
namespace {

using std::chrono::milliseconds;

bool Has(const std::vector<Fault>& faults, FaultKind kind) {
  return std::ranges::any_of(faults, [kind](const Fault& f) { return f.kind == kind; });
}

// The CRC is computed anew, so the frame stays valid and only its sender differs.
void ReplaceAddress(Bytes& reply, std::uint16_t address) {
  reply.resize(reply.size() - kCrcLen);
  PutAddress(reply.data(), address);
  AppendCrc(reply);
}

}  // namespace

ReplyShaper::ReplyShaper(const LineTiming& timing, std::uint32_t seed)
    : timing_(timing), stray_(seed == 0 ? 1u : seed) {}

Bytes ReplyShaper::Stray(std::uint32_t count) {
  Bytes bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(stray_() & 0xFF);
  return bytes;
}

Transmission ReplyShaper::Shape(Bytes reply, const std::vector<Fault>& faults, TimePoint request_seen,
                                std::size_t request_len, TimePoint line_free) {
  Transmission out;
  for (const Fault& f : faults) {
    if (f.kind == FaultKind::Hangup) {
      out.hangup = HangupOrder{};
      if (f.arg) out.hangup->back_after = milliseconds(*f.arg);
    }
  }
  if (out.hangup || Has(faults, FaultKind::NoReply)) return out;

  TimePoint start = request_seen;
  Duration spacing{};
  if (timing_.pace) {
    start += timing_.WireTime(request_len) + timing_.turnaround;
    spacing = timing_.CharTime();
  }
  // Applied in a fixed order, whatever order they were given in: the address before
  // the CRC is spoiled, the CRC before the frame is cut.
  for (const Fault& f : faults) {
    if (f.kind == FaultKind::OtherAddress) {
      const std::uint16_t own = AddressAt(reply.data());
      // Without an argument the next address is used: 5 answers as 6, and 65535 wraps round to 0.
      ReplaceAddress(reply, f.arg ? static_cast<std::uint16_t>(*f.arg) : static_cast<std::uint16_t>(own + 1));
    }
  }
  for (const Fault& f : faults) {
    // XOR with a value other than zero changes the byte whatever it was.
    if (f.kind == FaultKind::BadCrc) reply.back() ^= 0x5A;
  }
  // The remaining faults share one pass in the order given: Extra 2 followed by Short 3 takes off
  // both stray bytes and one byte of the frame.
  for (const Fault& f : faults) {
    const std::uint32_t k = f.arg.value_or(0);
    switch (f.kind) {
      case FaultKind::Short:
        // Cutting more than there is leaves an empty reply, and then nothing is sent.
        reply.resize(reply.size() - std::min<std::size_t>(k, reply.size()));
        break;
      case FaultKind::Extra: {
        const Bytes tail = Stray(k);
        reply.insert(reply.end(), tail.begin(), tail.end());
        break;
      }
      case FaultKind::Garbage: {
        const Bytes head = Stray(k);
        reply.insert(reply.begin(), head.begin(), head.end());
        break;
      }
      case FaultKind::Delay:
        start += milliseconds(k);
        break;
      case FaultKind::Trickle:
        spacing = std::max<Duration>(spacing, milliseconds(k));
        break;
      default:
        break;
    }
  }
  if (reply.empty()) return out;

  start = std::max(start, line_free);
  if (spacing == Duration::zero()) {
    out.chunks.push_back({start, std::move(reply)});
    return out;
  }
  // Each byte is due once it would have crossed the wire; trickled ones the first at once.
  const Duration lead = timing_.pace ? spacing : Duration::zero();
  // With 1 ms spacing, three bytes are due 1, 2 and 3 ms after start when pacing, and 0, 1 and 2
  // ms after it when only trickled.
  for (std::size_t i = 0; i < reply.size(); ++i) {
    out.chunks.push_back({start + lead + spacing * static_cast<std::int64_t>(i), Bytes{reply[i]}});
  }
  return out;
}

}  // namespace orlenta::sim
