#pragma once
// How one exchange on the line ended, and the words every front end uses for it.

#include <string_view>

namespace orlenta {

enum class TOutcome {
  Accepted,       // a reply of the command's length with a correct CRC
  ChecksumWrong,  // a reply of the command's length whose CRC does not check
  NoAnswer,       // too few bytes when the line had been silent for the reply time-out
  PortError,      // the request could not go out: the port would not open or write
  // Told only to a request's completion, never on the tap:
  Cancelled,  // taken back before it went out, or abandoned on the line
  QueueFull,  // refused: the line's queue holds as many requests as it may
};

// The device's faults in the tool's own words, UTF-8; empty for Accepted and for a
// port error, which carries the port's own message.
std::string_view OutcomeText(TOutcome outcome);

// A short name for logs and listeners: "accepted", "checksum", "no-answer", "port".
std::string_view OutcomeName(TOutcome outcome);

}  // namespace orlenta
