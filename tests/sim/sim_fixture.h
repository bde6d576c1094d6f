#pragma once
// A simulator on its pseudo-terminal with the test's end of the line open.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/sim/frames.h"
#include "tests/sim/line_client.h"
#include "tests/support/sim_process.h"

namespace orlenta::simtest {

class SimTest : public ::testing::Test {
 protected:
  void StartSim(const std::vector<std::string>& args = {});
  // A new descriptor on the link, as after a replug.
  void Reopen();
  // Sends a control line and expects "ok"; returns the reply.
  std::string Control(const std::string& line);
  void TearDown() override;

  // A frame after which nothing else may come first: its own reply, whole, proves
  // that whatever was sent before it got no reply at all.
  void ExpectOnlyReplyTo(const Bytes& probe, TCmd cmd);

  // True once the simulator's traffic log (it must run with -v) holds this text at or
  // after the offset `after`, so that an earlier line just like it does not count.
  bool WaitForLog(const std::string& text, std::size_t after = 0, milliseconds timeout = milliseconds(2000));

  orlenta::testing::SimProcess sim_;
  std::unique_ptr<LineClient> line_;
};

}  // namespace orlenta::simtest
