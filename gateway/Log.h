#pragma once
// The gateway's log: one line per change of state on standard error, with the journal's
// level prefix ("<6>") when systemd's journal takes standard error (JOURNAL_STREAM set).
// A gateway run by a test in its own process also hands its lines to the test (TLog),
// as a test of the program reads its standard error: each gateway its own, so that two
// of them in one process are told apart.

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace orlenta::gateway {

enum class TLevel { Error = 3, Warning = 4, Info = 6, Debug = 7 };

void Log(TLevel level, std::string_view text);

// A gateway's log: Log, and each line (as written, without the journal's prefix) handed
// to the copy when one was given. Copies of a TLog share the copy; it is called from the
// thread that logs (the gateway's, or its MQTT session's), so it must be safe to call
// from several.
class TLog {
 public:
  using TCopy = std::function<void(TLevel level, std::string_view line)>;

  TLog() = default;
  explicit TLog(TCopy copy) : copy_(copy ? std::make_shared<const TCopy>(std::move(copy)) : nullptr) {}

  void operator()(TLevel level, std::string_view text) const;

 private:
  std::shared_ptr<const TCopy> copy_;
};

}  // namespace orlenta::gateway
