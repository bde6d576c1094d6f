// The frame finder alone, bytes and time in, frames out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <random>
#include <vector>

#include "protocol/crc.h"
#include "protocol/frame.h"
#include "protocol/typeCMD.h"
#include "sim/frame_finder.h"

using namespace orlenta;
using namespace orlenta::sim;
using std::chrono::milliseconds;

namespace {

constexpr auto kGap = milliseconds(10);
const TimePoint kT0{};

Bytes Frame(std::uint16_t address, TCmd cmd, Bytes payload = {}) {
  Bytes f(kDataStart);
  PutAddress(f.data(), address);
  f[2] = kCommands[cmd].Code;
  f.insert(f.end(), payload.begin(), payload.end());
  f.resize(kCommands[cmd].ReqLen - kCrcLen, 0x20);
  AppendCrc(f);
  return f;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }
Bytes Tail(const Bytes& b, std::size_t n) { return Bytes(b.begin() + static_cast<long>(n), b.end()); }

std::size_t MaxReqLen() {
  return std::ranges::max(kCommands, {}, &TCommand::ReqLen).ReqLen;
}

const Bytes kReadAddress = Frame(0, ReadAddress);
const Bytes kReadValue = Frame(5, ReadValue, {1});
const Bytes kInfoText = Frame(9, WriteInfoText, {'a', 'b'});
Bytes BadCrc(Bytes f) {
  f.back() ^= 0x01;
  return f;
}

// A piece of the stream: bytes, and the time they arrive after the start.
struct Piece {
  Bytes bytes;
  milliseconds at;
};

struct StreamCase {
  const char* name;
  std::vector<Piece> pieces;
  std::vector<Bytes> frames;  // expected, in order, after a final silence
};

// Test names in ctest show the case, not its bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class FrameFinderStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(FrameFinderStreams, FindExactlyTheWellFormedFrames) {
  FrameFinder finder(kGap);
  std::vector<Bytes> found;
  milliseconds last{};
  for (const Piece& p : GetParam().pieces) {
    const FrameScan scan = finder.Feed(p.bytes, kT0 + p.at);
    found.insert(found.end(), scan.frames.begin(), scan.frames.end());
    last = p.at;
  }
  const FrameScan rest = finder.Tick(kT0 + last + kGap);
  found.insert(found.end(), rest.frames.begin(), rest.frames.end());
  EXPECT_EQ(found, GetParam().frames);
  EXPECT_EQ(finder.Pending(), 0u);
  EXPECT_FALSE(finder.Deadline().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameFinderStreams,
    ::testing::Values(
        StreamCase{"one_frame", {{kReadAddress, milliseconds(0)}}, {kReadAddress}},
        StreamCase{"split_without_a_gap",
                   {{Head(kReadValue, 2), milliseconds(0)}, {Tail(kReadValue, 2), milliseconds(5)}},
                   {kReadValue}},
        StreamCase{"three_back_to_back", {{Cat({kReadValue, kInfoText, kReadAddress}), milliseconds(0)}},
                   {kReadValue, kInfoText, kReadAddress}},
        StreamCase{"garbage_before", {{Cat({{0x13, 0x77, 0xFF, 0x00}, kReadValue}), milliseconds(0)}}, {kReadValue}},
        StreamCase{"bad_crc_then_good", {{Cat({BadCrc(kReadValue), kReadAddress}), milliseconds(0)}}, {kReadAddress}},
        // The data of another device's frame are not searched for frames of their own.
        StreamCase{"frame_inside_another_frame",
                   {{Frame(9, WriteInfoText, Cat({{0x00}, kReadAddress})), milliseconds(0)}},
                   {Frame(9, WriteInfoText, Cat({{0x00}, kReadAddress}))}},
        // A partial frame followed by silence does not swallow the next one.
        StreamCase{"partial_then_silence",
                   {{Head(kInfoText, 20), milliseconds(0)}, {kReadAddress, milliseconds(50)}},
                   {kReadAddress}},
        // Nor may the rest of a frame cut by silence complete it.
        StreamCase{"cut_by_silence",
                   {{Head(kReadValue, 4), milliseconds(0)}, {Tail(kReadValue, 4), milliseconds(50)}},
                   {}},
        // The head of a long frame waits for its bytes, and when silence shows they
        // will not come, a whole frame behind it is still found.
        StreamCase{"behind_a_false_long_head",
                   {{Cat({{0x00, 0x00, 0x05}, kReadAddress}), milliseconds(0)}},
                   {kReadAddress}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameFinder, ALongHeadHoldsTheFrameBehindItUntilSilence) {
  FrameFinder finder(kGap);
  const FrameScan now = finder.Feed(Cat({{0x00, 0x00, 0x05}, kReadAddress}), kT0);
  EXPECT_TRUE(now.frames.empty());
  ASSERT_TRUE(finder.Deadline().has_value());
  EXPECT_EQ(*finder.Deadline(), kT0 + kGap);
  EXPECT_TRUE(finder.Tick(kT0 + kGap - milliseconds(1)).frames.empty());
  const FrameScan later = finder.Tick(kT0 + kGap);
  EXPECT_EQ(later.frames, std::vector<Bytes>{kReadAddress});
  EXPECT_EQ(later.dropped, (Bytes{0x00, 0x00, 0x05}));
}

// Random streams: bursts of junk, corrupted frames, frames for any address and
// fragments, separated now and then by silence, fed in random slices.
class FrameFinderFuzz : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(FrameFinderFuzz, EveryFrameFoundIsWellFormedAndNothingIsLost) {
  std::mt19937 rng(GetParam());
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  auto random_bytes = [&](std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(pick(256));
    return b;
  };
  auto random_frame = [&] {
    const auto cmd = static_cast<TCmd>(pick(kCommandCount));
    return Frame(static_cast<std::uint16_t>(pick(4)), cmd, random_bytes(kCommands[cmd].ReqLen - 5u));
  };

  FrameFinder finder(kGap);
  TimePoint now = kT0;
  std::size_t checked = 0;
  for (int burst = 0; burst < 3000; ++burst) {
    // Junk of all kinds, then a frame that must come through.
    Bytes junk;
    switch (pick(4)) {
      case 0: junk = random_bytes(pick(40)); break;
      case 1: junk = BadCrc(random_frame()); break;
      case 2: junk = Head(random_frame(), 3 + pick(3)); break;
      default: break;
    }
    const Bytes frame = random_frame();
    const Bytes stream = Cat({junk, frame});

    std::vector<Bytes> found;
    for (std::size_t pos = 0; pos < stream.size();) {
      const std::size_t n = std::min(stream.size() - pos, 1 + pick(24));
      const FrameScan scan = finder.Feed(std::span(stream).subspan(pos, n), now);
      found.insert(found.end(), scan.frames.begin(), scan.frames.end());
      pos += n;
      now += milliseconds(pick(3));  // always within the gap
      ASSERT_LT(finder.Pending(), MaxReqLen()) << "seed " << GetParam() << " burst " << burst;
    }
    now += kGap;
    const FrameScan rest = finder.Tick(now);
    found.insert(found.end(), rest.frames.begin(), rest.frames.end());
    now += milliseconds(1);

    for (const Bytes& f : found) {
      ASSERT_GE(f.size(), 5u);
      const auto row = std::ranges::find(kCommands, f[2], &TCommand::Code);
      ASSERT_NE(row, kCommands.end());
      EXPECT_EQ(f.size(), row->ReqLen);
      EXPECT_EQ(Crc16(f.data(), static_cast<std::uint16_t>(f.size())), 0);
    }
    // The frame is found, unless junk and frame together happened to hold another
    // well-formed frame that overlapped it: then that one was the frame on the line.
    const bool frame_found = std::ranges::find(found, frame) != found.end();
    const bool other_found = std::ranges::any_of(found, [&](const Bytes& f) { return f != frame; });
    EXPECT_TRUE(frame_found || other_found) << "seed " << GetParam() << " burst " << burst;
    checked += frame_found ? 1 : 0;
    EXPECT_EQ(finder.Pending(), 0u);
  }
  // Overlaps are rare; nearly every frame must have come through.
  EXPECT_GT(checked, 2990u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FrameFinderFuzz, ::testing::Values(1u, 2u, 3u, 20240611u));

}  // namespace
