#pragma once
// The gateway's log: one line per change of state on standard error, with the journal's
// level prefix ("<6>") when systemd's journal takes standard error (JOURNAL_STREAM set).

#include <string_view>

namespace orlenta::gateway {

enum class TLevel { Error = 3, Warning = 4, Info = 6, Debug = 7 };

void Log(TLevel level, std::string_view text);

}  // namespace orlenta::gateway
