// --stamps: each request's arrival and each reply write on the monotonic clock, with
// when the write was due, for benchmarks that compare the simulator's times with theirs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "protocol/hex.h"
#include "tests/sim/sim_fixture.h"

using namespace orlenta;
using namespace orlenta::simtest;

namespace {

using Clock = std::chrono::steady_clock;

struct StampLine {
  std::string kind;
  long long at = 0;
  long long due = 0;  // TX only
  Bytes bytes;
};

std::vector<StampLine> ReadStamps(const std::string& path) {
  std::vector<StampLine> lines;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) {
    std::istringstream words(text);
    StampLine s;
    words >> s.kind >> s.at;
    if (s.kind == "TX") words >> s.due;
    std::string hex;
    words >> hex;
    s.bytes = ParseHex(hex).value_or(Bytes{});
    lines.push_back(s);
  }
  return lines;
}

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct StampCase {
  const char* name;
  std::vector<std::string> args;
  long long first_due_ns;  // after the request came
  long long char_ns;       // between the bytes' due times; 0: the reply goes out whole
};

void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }

class Stamps : public SimTest, public ::testing::WithParamInterface<StampCase> {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "orlenta-stamps-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    SimTest::TearDown();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_P(Stamps, RequestAndEveryWriteOnTheMonotonicClock) {
  const std::string path = (dir_ / "stamps.txt").string();
  std::vector<std::string> args = GetParam().args;
  args.insert(args.end(), {"--stamps", path});
  StartSim(args);
  const Bytes request = Request(0, ReadValue, {2});
  const long long before = NowNs();
  const Bytes reply = line_->Exchange(request, ReplyLen(ReadValue));
  const long long after = NowNs();
  ASSERT_EQ(reply.size(), ReplyLen(ReadValue));
  ASSERT_EQ(sim_.Stop(), 0);

  // A byte written late goes out with the next one due, in one write.
  const std::vector<StampLine> lines = ReadStamps(path);
  ASSERT_GE(lines.size(), 2u);
  if (GetParam().char_ns == 0) {
    EXPECT_EQ(lines.size(), 2u);
  }
  EXPECT_EQ(lines[0].kind, "RX");
  EXPECT_EQ(lines[0].bytes, request);
  EXPECT_GE(lines[0].at, before);
  Bytes sent;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].kind, "TX");
    EXPECT_GE(lines[i].at, lines[i].due) << "write " << i << " went out early";
    EXPECT_LE(lines[i].at, after);
    if (i > 1) {
      const auto chars = static_cast<long long>(lines[i - 1].bytes.size());
      EXPECT_EQ(lines[i].due - lines[i - 1].due, GetParam().char_ns * chars);
    }
    sent.insert(sent.end(), lines[i].bytes.begin(), lines[i].bytes.end());
  }
  EXPECT_EQ(sent, reply);
  EXPECT_EQ(lines[1].due - lines[0].at, GetParam().first_due_ns);
}

// At 9600 Bd a character is 1 041 666 ns: the request's 6 on the wire, the 2 ms
// turnaround, then the first reply byte's own time.
INSTANTIATE_TEST_SUITE_P(Cases, Stamps,
                         ::testing::Values(StampCase{"Unpaced", {}, 0, 0},
                                           StampCase{"Paced", {"--pace"}, 7 * 1'041'666 + 2'000'000, 1'041'666}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
