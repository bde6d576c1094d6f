#include "tests/sim/sim_fixture.h"

#include <thread>

#include "protocol/crc.h"

namespace orlenta::simtest {

void SimTest::StartSim(const std::vector<std::string>& args) {
  sim_.Start(args);
  Reopen();
}

void SimTest::Reopen() {
  line_.reset();
  line_ = std::make_unique<LineClient>(sim_.LinkPath());
}

std::string SimTest::Control(const std::string& line) {
  const std::string reply = sim_.Command(line);
  EXPECT_EQ(reply.rfind("ok", 0), 0u) << line << " -> " << reply;
  return reply;
}

void SimTest::TearDown() {
  line_.reset();
  // A sanitizer report in the simulator ends it with a non-zero code.
  if (sim_.Pid() > 0) {
    EXPECT_EQ(sim_.Stop(), 0);
  }
}

void SimTest::ExpectOnlyReplyTo(const Bytes& probe, TCmd cmd) {
  const Bytes reply = line_->Exchange(probe, ReplyLen(cmd));
  ASSERT_EQ(reply.size(), ReplyLen(cmd)) << "got " << Show(reply);
  EXPECT_TRUE(CrcOk(reply)) << Show(reply);
  EXPECT_EQ(reply[2], kCommands[cmd].Code) << Show(reply);
  EXPECT_EQ(FrameAddress(reply), FrameAddress(probe)) << Show(reply);
  const Bytes more = line_->ReadUntilQuiet(milliseconds(100));
  EXPECT_TRUE(more.empty()) << "after the reply: " << Show(more);
}

bool SimTest::WaitForLog(const std::string& text, std::size_t after, milliseconds timeout) {
  // The log goes to a file, which offers nothing to wait on: look at it now and then.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (sim_.ErrorText().find(text, after) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

}  // namespace orlenta::simtest
