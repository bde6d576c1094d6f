// The meters hear only what the tool sends at their own speed, so that a search for
// meters at several line speeds finds each at its own and nowhere else.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <termios.h>
#include <vector>

#include "tests/sim/sim_fixture.h"

using namespace orlenta;
using namespace orlenta::simtest;

namespace {

// An unpaced reply is on the line within a few milliseconds of the request being
// taken; nothing within this after the simulator has dropped a request means none.
constexpr milliseconds kNoReplyBound(300);

class LineSpeed : public SimTest {
 protected:
  // Sends bytes the simulator is to drop unheard, and waits until its traffic log says
  // so with this note: then it has read them, and anything it made of them would be
  // on its way.
  void SendIgnored(const Bytes& bytes, const std::string& note) {
    const std::size_t log_before = sim_.ErrorText().size();
    line_->Write(bytes);
    EXPECT_TRUE(WaitForLog("RX " + Show(bytes) + "| " + note, log_before)) << sim_.ErrorText();
  }

  // The tool's end set to this speed, a request: a whole reply to it alone when the
  // note is empty, else no reply and this note in the log.
  void ExpectAtSpeed(speed_t speed, const std::string& note) {
    line_->SetSpeed(speed);
    if (note.empty()) {
      ExpectOnlyReplyTo(Request(0, ReadSerial), ReadSerial);
    } else {
      SendIgnored(Request(0, ReadSerial), note);
      const Bytes got = line_->ReadUntilQuiet(kNoReplyBound);
      EXPECT_TRUE(got.empty()) << "got " << Show(got);
    }
  }
};

struct SpeedCase {
  const char* name;
  std::vector<std::string> args;  // the simulator's, besides -v
  speed_t tool_speed;
  const char* note;  // what the log says of the request; empty where it is answered
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class LineSpeedCases : public LineSpeed, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(LineSpeedCases, AnswersOnlyAtItsOwnSpeed) {
  std::vector<std::string> args = GetParam().args;
  args.push_back("-v");
  StartSim(args);
  ExpectAtSpeed(GetParam().tool_speed, GetParam().note);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineSpeedCases,
    ::testing::Values(
        SpeedCase{"DefaultAt9600", {}, B9600, ""},
        SpeedCase{"DefaultAt4800", {}, B4800, "5 bytes at 4800 Bd ignored: the meters listen at 9600 Bd"},
        SpeedCase{"DefaultAt19200", {}, B19200, "5 bytes at 19200 Bd ignored: the meters listen at 9600 Bd"},
        SpeedCase{"DefaultAt110", {}, B110, "5 bytes at a non-standard speed ignored: the meters listen at 9600 Bd"},
        SpeedCase{"Baud4800At4800", {"--baud", "4800"}, B4800, ""},
        SpeedCase{"Baud4800At9600", {"--baud", "4800"}, B9600, "5 bytes at 9600 Bd ignored: the meters listen at 4800 Bd"},
        SpeedCase{"Baud115200At115200", {"--baud", "115200"}, B115200, ""},
        SpeedCase{"Baud115200At57600", {"--baud", "115200"}, B57600,
                  "5 bytes at 57600 Bd ignored: the meters listen at 115200 Bd"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineSpeed, FollowsTheToolChangingSpeedOnTheOpenLine) {
  StartSim({"-v"});
  ExpectAtSpeed(B9600, "");
  ExpectAtSpeed(B4800, "5 bytes at 4800 Bd ignored: the meters listen at 9600 Bd");
  ExpectAtSpeed(B9600, "");
  ExpectAtSpeed(B38400, "5 bytes at 38400 Bd ignored: the meters listen at 9600 Bd");
  ExpectAtSpeed(B9600, "");
}

// The first bytes of a request (as many as the parameter says) go out at the wrong
// speed, the rest at the right one, followed by the whole request again. Had the frame
// finder kept anything of the first part, the two parts would make a request of their
// own, or the whole request sent twice would be answered twice: either way a second
// reply, before the one the last request gets.
class NothingLeftOver : public LineSpeed, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(NothingLeftOver, FromTheWrongSpeedJoinsWhatFollows) {
  // A gap of about 200 ms, so that a head kept from the wrong speed would still be
  // waiting when its tail comes a few milliseconds later.
  StartSim({"-v", "--gap-chars", "200"});
  const Bytes request = Request(0, ReadSerial);
  const auto split = request.begin() + static_cast<std::ptrdiff_t>(GetParam());
  line_->SetSpeed(B4800);
  SendIgnored(Bytes(request.begin(), split),
              std::to_string(GetParam()) + " bytes at 4800 Bd ignored: the meters listen at 9600 Bd");
  line_->SetSpeed(B9600);
  line_->Write(Bytes(split, request.end()));
  ExpectOnlyReplyTo(request, ReadSerial);
}

INSTANTIATE_TEST_SUITE_P(Cases, NothingLeftOver, ::testing::Values(std::size_t{2}, std::size_t{3}, std::size_t{5}),
                         [](const auto& info) { return "Sent" + std::to_string(info.param) + "BytesAtTheWrongSpeed"; });

}  // namespace
