// What the simulator makes of the speed the tool has set its end to, and what its
// traffic log says when the meters cannot hear it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <termios.h>

#include "sim/wrong_speed.h"

using orlenta::sim::WrongSpeedNote;

namespace {

struct NoteCase {
  const char* what;
  std::optional<speed_t> sent_at;
  std::uint32_t own_baud;
  std::size_t count;
  std::optional<std::string> note;
};

const NoteCase kCases[] = {
    {"own speed", B9600, 9600, 5, std::nullopt},
    {"own speed, not the default", B2400, 2400, 5, std::nullopt},
    {"speed unknown, as on a real port", std::nullopt, 9600, 5, std::nullopt},
    {"slower", B4800, 9600, 5, "5 bytes at 4800 Bd ignored: the meters listen at 9600 Bd"},
    {"faster", B230400, 9600, 12, "12 bytes at 230400 Bd ignored: the meters listen at 9600 Bd"},
    {"one byte", B9600, 19200, 1, "1 byte at 9600 Bd ignored: the meters listen at 19200 Bd"},
    {"a rate the meters do not offer", B110, 9600, 5,
     "5 bytes at a non-standard speed ignored: the meters listen at 9600 Bd"},
};

TEST(WrongSpeedNote, OnlyBytesSentAtAnotherSpeedAreDropped) {
  for (const NoteCase& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WrongSpeedNote(c.sent_at, c.own_baud, c.count), c.note);
  }
}

}  // namespace
