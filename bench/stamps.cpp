/*
 * Turns stamp text back into TStamp records. ReadStampFile loads a whole file and hands it to
 * ParseStamps, which cuts it at newlines and keeps the lines that ParseStamp accepts;
 * ValueRequestTimes then picks the arrival times of value requests out of such a list. A malformed
 * line is dropped without an error, while a file that cannot be opened throws.
 */
#include "bench/stamps.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "protocol/hex.h"
#include "protocol/typeCMD.h"

namespace orlenta::bench {
namespace {

// The next blank-separated word, taken off the front of text.
std::string_view NextWord(std::string_view& text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    text = {};
    return {};
  }
  text.remove_prefix(start);
  // After the last word find gives npos, which min turns into the rest of the text.
  const std::size_t end = std::min(text.find(' '), text.size());
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

std::optional<std::int64_t> Number(std::string_view word) {
  std::int64_t n = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
  // The whole word must be used up: "12x" converts to 12 but stops short of the word's end, and an
  // empty word is an error in itself.
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return n;
}

}  // namespace

std::optional<TStamp> ParseStamp(std::string_view line) {
  TStamp s;
  const std::string_view kind = NextWord(line);
  if (kind != "RX" && kind != "TX") return std::nullopt;
  s.Request = kind == "RX";
  const auto at = Number(NextWord(line));
  if (!at) return std::nullopt;
  s.AtNs = *at;
  // An RX line has no due time; reading one here would swallow its bytes.
  if (!s.Request) {
    const auto due = Number(NextWord(line));
    if (!due) return std::nullopt;
    s.DueNs = *due;
  }
  auto bytes = ParseHex(NextWord(line));
  if (!bytes || bytes->empty() || !NextWord(line).empty()) return std::nullopt;
  s.Bytes = std::move(*bytes);
  return s;
}

std::vector<TStamp> ParseStamps(std::string_view text) {
  std::vector<TStamp> stamps;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;  // not yet a whole line
    if (auto s = ParseStamp(text.substr(0, end))) stamps.push_back(std::move(*s));
    text.remove_prefix(end + 1);
  }
  return stamps;
}

std::vector<TStamp> ReadStampFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return ParseStamps(text.str());
}

bool IsValueRequest(const TStamp& s) {
  // The length is compared first, so with a ReqLen of at least 3 a shorter frame is never indexed.
  return s.Request && s.Bytes.size() == kCommands[ReadValue].ReqLen && s.Bytes[2] == kCommands[ReadValue].Code;
}

std::vector<std::int64_t> ValueRequestTimes(const std::vector<TStamp>& stamps) {
  std::vector<std::int64_t> times;
  for (const TStamp& s : stamps)
    if (IsValueRequest(s)) times.push_back(s.AtNs);
  return times;
}

}  // namespace orlenta::bench
