// Whatever comes down the line, the meter keeps going and answers the next good frame.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/sim/sim_fixture.h"

using namespace orlenta;
using namespace orlenta::simtest;

namespace {

using Clock = std::chrono::steady_clock;

// Longer than any gap the simulator waits for at 9600 Bd.
constexpr milliseconds kSilence(150);

Bytes Head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

struct JunkCase {
  const char* name;
  Bytes junk;
};

const std::vector<JunkCase> kJunk{
    {"random bytes", {0x13, 0x99, 0xFE, 0x00, 0x4A, 0x77, 0x01}},
    {"zeros and codes", {0x00, 0x00, 0x00, 0x00, 0x40, 0x41, 0x00}},
    // Looks like the start of a 69-byte frame to this very meter.
    {"head of a long frame", {0x00, 0x00, 0x05, 0x41, 0x42}},
    {"half a frame", Head(Request(0, ReadValue, {1}), 4)},
    {"frame with a bad CRC",
     [] {
       Bytes f = Request(0, WriteBrightness, {2});
       f.back() ^= 0xFF;
       return f;
     }()},
};

class Recovery : public SimTest {};

// Junk and the frame in one write, with no silence between them.
TEST_F(Recovery, TheFrameBehindJunkIsAnswered) {
  StartSim();
  const auto before = sim_.State();
  for (const JunkCase& c : kJunk) {
    SCOPED_TRACE(c.name);
    line_->Write(c.junk);
    ExpectOnlyReplyTo(Request(0, ReadSerial), ReadSerial);
  }
  EXPECT_EQ(sim_.State(), before);
}

TEST_F(Recovery, APartialFrameEndedBySilenceIsNotCompletedLater) {
  StartSim();
  const std::string brightness = sim_.State().at("brightness");
  const Bytes write = Request(0, WriteBrightness, {2});
  line_->Write(Head(write, 4));
  std::this_thread::sleep_for(kSilence);
  // The rest of the cut frame, then a question: only the question is answered.
  line_->Write(Bytes(write.begin() + 4, write.end()));
  ExpectOnlyReplyTo(Request(0, ReadBrightness), ReadBrightness);
  EXPECT_EQ(sim_.State().at("brightness"), brightness);
}

TEST_F(Recovery, ALongerGapKeepsAPausedFrameTogether) {
  // 1000 characters at 9600 Bd: about a second, far longer than the pause below.
  StartSim({"--gap-chars", "1000"});
  const Bytes write = Request(0, WriteBrightness, {2});
  line_->Write(Head(write, 4));
  std::this_thread::sleep_for(kSilence);
  const Bytes ack = line_->Exchange(Bytes(write.begin() + 4, write.end()), ReplyLen(WriteBrightness));
  EXPECT_EQ(ack.size(), ReplyLen(WriteBrightness)) << Show(ack);
  EXPECT_EQ(sim_.State().at("brightness"), "2");
}

TEST_F(Recovery, SilenceFreesAFrameStuckBehindALongHead) {
  StartSim();
  // Nine bytes for a 69-byte frame: only silence can tell they are junk.
  line_->Write({0x00, 0x00, 0x05, 1, 2, 3, 4, 5, 6});
  std::this_thread::sleep_for(kSilence);
  ExpectOnlyReplyTo(Request(0, ReadSerial), ReadSerial);
}

// Random bytes of several kinds in random slices for a while, then silence and a good
// frame.
class Flood : public SimTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(Flood, NoCrashNoStallThenAnAnswer) {
  StartSim({"--address", "3"});
  std::mt19937 rng(GetParam());
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const auto until = Clock::now() + milliseconds(600);
  std::size_t sent = 0;
  while (Clock::now() < until) {
    Bytes chunk;
    switch (pick(4)) {
      case 0:  // plain noise
        chunk.resize(1 + pick(200));
        for (auto& b : chunk) b = static_cast<std::uint8_t>(pick(256));
        break;
      case 1: {  // frames for other meters, whole and well-formed
        const auto cmd = static_cast<TCmd>(pick(kCommandCount));
        Bytes payload(kCommands[cmd].ReqLen - 5u);
        for (auto& b : payload) b = static_cast<std::uint8_t>(pick(256));
        chunk = Request(static_cast<std::uint16_t>(4 + pick(100)), cmd, payload);
        break;
      }
      case 2: {  // this meter's frames, cut or spoiled
        const Bytes f = Request(3, ReadValue, {static_cast<std::uint8_t>(1 + pick(3))});
        chunk = Head(f, 1 + pick(f.size() - 1));
        if (pick(2) == 0) chunk.back() ^= 0x55;
        break;
      }
      default:  // a run of one byte
        chunk.assign(1 + pick(500), static_cast<std::uint8_t>(pick(256)));
        break;
    }
    line_->Write(chunk);
    sent += chunk.size();
    // Whatever it says in between is read away so that the line never backs up.
    (void)line_->ReadUntilQuiet(milliseconds(0), milliseconds(1));
  }
  EXPECT_GT(sent, 1000u);
  std::this_thread::sleep_for(kSilence);
  (void)line_->ReadUntilQuiet(milliseconds(50));
  ExpectOnlyReplyTo(Request(3, ReadSerial), ReadSerial);
  EXPECT_EQ(sim_.State().at("address"), "3");
}

INSTANTIATE_TEST_SUITE_P(Seeds, Flood, ::testing::Values(1u, 7u, 4242u));

}  // namespace
