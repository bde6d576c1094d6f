#pragma once
// Reply routes that only write down which step took each reply.

#include <functional>
#include <string>
#include <vector>

#include "link/ReplyDispatch.h"

namespace orlenta::testing {

struct RecordingRoutes {
  std::vector<std::string> steps;
  // The reply each step was handed.
  std::vector<std::vector<std::uint8_t>> replies;
  std::uint8_t mode = 0;
  // Runs with each step's name as it is taken.
  std::function<void(const std::string&)> on_step;
  TReplyRoutes routes;

  RecordingRoutes() {
    routes.Mode = [this] { return mode; };
    auto record = [this](const char* name) {
      return [this, name](TReplyBytes reply) {
        steps.push_back(name);
        replies.emplace_back(reply.begin(), reply.end());
        if (on_step) on_step(name);
      };
    };
    routes.AddressReply = record("address");
    routes.BrightnessReply = record("brightness");
    routes.ParamInfoPageReply = record("param-info-page");
    routes.InfoTextReply = record("info-text");
    routes.SerialReply = record("serial");
    routes.MinSetpointReply = record("min");
    routes.MaxSetpointReply = record("max");
    routes.OutputLevelReply = record("level");
    routes.ValueReply = record("value");
    routes.ParamInfoReply = record("param-info-cycle");
  }
  RecordingRoutes(const RecordingRoutes&) = delete;
  RecordingRoutes& operator=(const RecordingRoutes&) = delete;
};

}  // namespace orlenta::testing
