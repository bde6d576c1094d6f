// The simulated meters' core: the frame finder on its own, and the whole simulator,
// both fed the same bytes at the same times.
//
// The input: a set-up byte (bit 0 pacing, bit 1 a second meter at address 5, bit 2 the
// traffic log on, bit 3 control lines first: text up to a zero byte, one line per line
// break, as typed on the control channel), then pieces. A piece: a head byte, bits 0-4 the count of bytes,
// bits 5-6 the silence before it (none, half the gap, the gap, ten gaps), bit 7 "a
// frame": the bytes are then taken as address, command number and payload and made
// into a well-formed request of that command.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/command_names.h"
#include "protocol/typeCMD.h"
#include "sim/control_channel.h"
#include "sim/frame_finder.h"
#include "sim/simulator.h"
#include "sim/words.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/independent.h"

using namespace orlenta;
using orlenta::fuzz::TInput;
using namespace orlenta::sim;

namespace {

struct TPiece {
  Bytes bytes;
  Duration silence;
  bool made_frame;
};

TPiece NextPiece(TInput& in, Duration gap) {
  const std::uint8_t head = in.Byte();
  const Duration silences[] = {Duration::zero(), gap / 2, gap, gap * 10};
  TPiece piece{{}, silences[(head >> 5) & 3], (head & 0x80) != 0};
  const std::size_t count = head & 0x1F;
  for (std::size_t i = 0; i < count && !in.Empty(); ++i) piece.bytes.push_back(in.Byte());
  if (piece.made_frame) {
    // Address low and high byte, then the command number; the payload is what follows.
    piece.bytes.resize(std::max<std::size_t>(piece.bytes.size(), 3));
    const TCommand& cmd = kCommands[piece.bytes[2] % kCommandCount];
    piece.bytes[2] = cmd.Code;
    piece.bytes.resize(cmd.ReqLen);
    fuzz::PutCrc(piece.bytes.data(), cmd.ReqLen - 2);
  }
  return piece;
}

// Frames as a listening device takes them: a known code, its request length, its CRC.
void CheckFrame(const Bytes& frame) {
  const std::optional<TCmd> cmd = CommandByCode(frame.at(2));
  FUZZ_CHECK(cmd && frame.size() == kCommands[*cmd].ReqLen && fuzz::CrcMatches(frame.data(), frame.size()),
             "a frame that is none");
}

// The frames are pieces of the stream, in order and apart; the greedy earliest match
// finds such a placement whenever there is one.
void CheckInStream(const Bytes& stream, const std::vector<Bytes>& frames) {
  auto from = stream.begin();
  for (const Bytes& frame : frames) {
    const auto at = std::search(from, stream.end(), frame.begin(), frame.end());
    FUZZ_CHECK(at != stream.end(), "a frame that was not on the line in this order");
    from = at + static_cast<std::ptrdiff_t>(frame.size());
  }
}

// The simulator's output: whole replies, each to a request found before it, with that
// request's address and code, its command's reply length and a correct CRC.
void CheckReplies(const Bytes& out, const std::vector<Bytes>& requests) {
  std::size_t pos = 0;
  std::size_t next_request = 0;
  while (pos < out.size()) {
    FUZZ_CHECK(out.size() - pos >= 3, "a reply cut short");
    const std::optional<TCmd> cmd = CommandByCode(out[pos + 2]);
    FUZZ_CHECK(cmd.has_value(), "a reply with an unknown code");
    const std::size_t len = kCommands[*cmd].AnsLen;
    FUZZ_CHECK(out.size() - pos >= len && fuzz::CrcMatches(out.data() + pos, len), "a broken reply");
    while (next_request < requests.size() &&
           !(requests[next_request][0] == out[pos] && requests[next_request][1] == out[pos + 1] &&
             requests[next_request][2] == out[pos + 2]))
      ++next_request;
    FUZZ_CHECK(next_request < requests.size(), "a reply to no request");
    ++next_request;
    pos += len;
  }
}

// The line is never pulled out here; the simulator is told of it all the same.
class TStillPlugged : public LinePlug {
 public:
  std::string Unplug(std::optional<Duration>, TimePoint) override { return "ok unplugged"; }
  std::string Replug(TimePoint) override { return "ok replugged"; }
};

// Each line gets exactly one reply, "ok" or "error", unless it is blank or a comment.
void ControlLines(TInput& in, Simulator& simulator, TimePoint now) {
  std::string text;
  for (std::uint8_t b = in.Byte(); b != 0; b = in.Byte()) text += static_cast<char>(b);
  TStillPlugged plug;
  ControlChannel channel(simulator, plug);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::string reply = channel.Handle(line, now);
    bool silent = false;
    try {
      const std::vector<std::string> words = SplitWords(line);
      silent = words.empty() || words[0].starts_with('#');
    } catch (const BadInput&) {
    }
    FUZZ_CHECK(silent ? reply.empty() : reply.starts_with("ok") || reply.starts_with("error"),
               "control line '" + line + "' got the reply '" + reply + "'");
    if (simulator.TakeHangup()) simulator.LineLost();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TInput in(data, size);
  const std::uint8_t setup = in.Byte();
  SimConfig config;
  config.timing.pace = setup & 1;
  if (setup & 2) config.addresses.push_back(5);
  const Duration gap = config.timing.Gap();
  const TimePoint start{};
  std::size_t log_lines = 0;
  TrafficLog log(setup & 4 ? TrafficLog::Sink([&](std::string_view) { ++log_lines; }) : TrafficLog::Sink(), start);
  Simulator simulator(config, start, log);
  FrameFinder finder(gap);

  Bytes stream;
  std::vector<Bytes> frames;
  std::size_t framed = 0;
  std::size_t dropped = 0;
  auto take = [&](const FrameScan& scan) {
    for (const Bytes& f : scan.frames) {
      CheckFrame(f);
      frames.push_back(f);
      framed += f.size();
    }
    dropped += scan.dropped.size();
  };

  TimePoint now = start;
  // Faults set on the control channel change the replies on purpose.
  const bool controlled = setup & 8;
  if (controlled) ControlLines(in, simulator, now);
  Bytes out;
  while (!in.Empty()) {
    const TPiece piece = NextPiece(in, gap);
    now += piece.silence;
    const bool was_quiet = finder.Pending() == 0 || piece.silence >= gap;
    const std::size_t frames_before = frames.size();
    stream.insert(stream.end(), piece.bytes.begin(), piece.bytes.end());
    take(finder.Feed(piece.bytes, now));
    simulator.Receive(piece.bytes, now);
    if (simulator.TakeHangup()) simulator.LineLost();
    const Bytes due = simulator.TakeDue(now);
    out.insert(out.end(), due.begin(), due.end());

    FUZZ_CHECK(stream.size() == framed + dropped + finder.Pending(), "bytes lost or made up by the frame finder");
    // A well-formed request on a quiet line is always found, after whatever the
    // silence still brought out of the bytes before it.
    if (piece.made_frame && was_quiet)
      FUZZ_CHECK(frames.size() > frames_before && frames.back() == piece.bytes,
                 "a well-formed request on a quiet line was not found");
  }
  // Silence at the end: nothing stays pending, every due reply goes out.
  now += gap * 10;
  take(finder.Tick(now));
  FUZZ_CHECK(finder.Pending() == 0, "bytes left pending after silence");
  simulator.Tick(now);
  const TimePoint far = now + std::chrono::hours(1);
  const Bytes rest = simulator.TakeDue(far);
  out.insert(out.end(), rest.begin(), rest.end());
  FUZZ_CHECK(!simulator.NextDeadline() || *simulator.NextDeadline() > far, "the simulator still has work due");

  CheckInStream(stream, frames);
  if (!controlled) CheckReplies(out, frames);
  return 0;
}
