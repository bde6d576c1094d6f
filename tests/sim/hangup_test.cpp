// The line unplugged and plugged back, as a USB converter pulled out.
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/sim/sim_fixture.h"

using namespace orlenta;
using namespace orlenta::simtest;

namespace {

using Clock = std::chrono::steady_clock;

bool LinkExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool WaitForLink(const std::string& path, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!LinkExists(path)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

std::string Target(const std::string& link) {
  char buf[256] = {};
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

class Hangup : public SimTest {
 protected:
  void SetUp() override { StartSim(); }

  // The line is gone for the open descriptor and the link is gone too.
  void ExpectUnplugged() {
    EXPECT_TRUE(line_->WaitHungUp());
    EXPECT_FALSE(LinkExists(sim_.LinkPath()));
  }

  // A new descriptor on the link works, and the meter kept its state.
  void ExpectBackWithState() {
    Reopen();
    const Bytes reply = line_->Exchange(Request(0, ReadBrightness), ReplyLen(ReadBrightness));
    ASSERT_EQ(reply.size(), ReplyLen(ReadBrightness)) << Show(reply);
    EXPECT_EQ(reply[3], 2);
  }
};

TEST_F(Hangup, UntilReplug) {
  Control("set brightness 2");
  EXPECT_EQ(sim_.Command("hangup"), "ok hangup until replug");
  ExpectUnplugged();
  EXPECT_EQ(sim_.Command("hangup").rfind("error", 0), 0u);
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(LinkExists(sim_.LinkPath())) << "came back by itself";

  const std::string replug = Control("replug");
  EXPECT_NE(replug.find(sim_.LinkPath()), std::string::npos) << replug;
  EXPECT_TRUE(LinkExists(sim_.LinkPath()));
  EXPECT_NE(Target(sim_.LinkPath()), "");
  EXPECT_EQ(sim_.Command("replug").rfind("error", 0), 0u);
  ExpectBackWithState();
}

TEST_F(Hangup, ForAWhile) {
  Control("set brightness 2");
  EXPECT_EQ(sim_.Command("hangup 300"), "ok hangup for 300 ms");
  ExpectUnplugged();
  ASSERT_TRUE(WaitForLink(sim_.LinkPath(), milliseconds(3000)));
  ExpectBackWithState();
}

TEST_F(Hangup, AsAFaultOnARequest) {
  Control("set brightness 2");
  Control("fault hangup 200 cmd ReadSerial next 1");
  line_->Write(Request(0, ReadSerial));
  EXPECT_TRUE(line_->WaitHungUp());
  ASSERT_TRUE(WaitForLink(sim_.LinkPath(), milliseconds(3000)));
  ExpectBackWithState();
  // Used up: ReadSerial is answered now.
  EXPECT_EQ(line_->Exchange(Request(0, ReadSerial), ReplyLen(ReadSerial)).size(), ReplyLen(ReadSerial));
}

TEST_F(Hangup, AReplyOnTheWayIsLostWithTheLine) {
  Control("fault delay 1000 next 1");
  line_->Write(Request(0, ReadSerial));
  std::this_thread::sleep_for(milliseconds(100));  // taken in, the reply waiting
  Control("hangup");
  Control("replug");
  Reopen();
  const Bytes stray = line_->ReadUntilQuiet(milliseconds(500));
  EXPECT_EQ(Show(stray), Show({}));
}

TEST_F(Hangup, TheToolClosingAndReopeningThePortIsNoHangup) {
  for (int k = 0; k < 3; ++k) {
    Reopen();
    const Bytes reply = line_->Exchange(Request(0, ReadAddress), ReplyLen(ReadAddress));
    EXPECT_EQ(reply.size(), ReplyLen(ReadAddress)) << "round " << k;
  }
  EXPECT_TRUE(LinkExists(sim_.LinkPath()));
}

}  // namespace
