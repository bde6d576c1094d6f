#pragma once
// The lines of orlenta-sim --stamps, read back (see sim/README.md, "Stamps").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlenta::bench {

struct TStamp {
  bool Request = false;    // RX: a request frame came; otherwise TX: reply bytes written
  std::int64_t AtNs = 0;   // monotonic nanoseconds
  std::int64_t DueNs = 0;  // TX only: when the first of the bytes was due
  std::vector<std::uint8_t> Bytes;
};

// nullopt for a line that is not a whole stamp (the last one may still be being written).
std::optional<TStamp> ParseStamp(std::string_view line);
std::vector<TStamp> ParseStamps(std::string_view text);
// Throws std::runtime_error when the file cannot be read.
std::vector<TStamp> ReadStampFile(const std::string& path);

// A ReadValue request: the frames the readings cycle repeats.
bool IsValueRequest(const TStamp& s);

// The moments the value requests came.
std::vector<std::int64_t> ValueRequestTimes(const std::vector<TStamp>& stamps);

}  // namespace orlenta::bench
