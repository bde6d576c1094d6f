/*
 * Turns the simulator's text log back into frames and bytes, line by line. ParseTraffic reads the
 * direction and the bytes up to the bar; ParseLine goes on along the same stream for the command
 * and the address, and LoggedFrames keeps the lines that pass both. Requests filters that list,
 * while ReceivedBytes stops after ParseTraffic, so bytes from lines that name no command still
 * count. No state outlives a call.
 */
#include "tests/cli/sim_traffic.h"

#include <cctype>
#include <sstream>

namespace orlenta::clitest {
namespace {

constexpr std::size_t kHeadLen = 3;  // address low, address high, code
constexpr std::size_t kCrcLen = 2;

std::string Hex(const Bytes& bytes, const char* separator) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += separator;
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

bool IsHexByte(const std::string& word) {
  return word.size() == 2 && std::isxdigit(static_cast<unsigned char>(word[0])) &&
         std::isxdigit(static_cast<unsigned char>(word[1]));
}

// "<seconds> RX|TX <hex bytes> | ...": the direction and the bytes; the words stop at
// the bar.
bool ParseTraffic(std::istringstream& words, bool& received, Bytes& bytes) {
  std::string stamp, direction, word;
  if (!(words >> stamp >> direction) || (direction != "RX" && direction != "TX")) return false;
  received = direction == "RX";
  while (words >> word && IsHexByte(word)) bytes.push_back(static_cast<std::uint8_t>(std::stoi(word, nullptr, 16)));
  // The loop stops at the first word that is not two hex digits, and only the bar is accepted
  // there. Bytes already collected stay in the output after a false, so callers must drop them.
  return word == "|";
}

// "<seconds> RX|TX <hex bytes> | <Command> to|from <address>[ (not ours)][ ...]"
bool ParseLine(const std::string& line, LoggedFrame& frame) {
  std::istringstream words(line);
  if (!ParseTraffic(words, frame.received, frame.frame)) return false;
  std::string preposition;
  unsigned address = 0;
  if (!(words >> frame.command >> preposition >> address)) return false;
  // Received goes with "to" and sent with "from". At least 5 bytes are required, or the iterators
  // in Payload would cross.
  if (preposition != (frame.received ? "to" : "from") || frame.frame.size() < kHeadLen + kCrcLen) return false;
  frame.address = static_cast<std::uint16_t>(address);
  frame.ours = line.find("(not ours)") == std::string::npos;
  frame.line = line;
  return true;
}

}  // namespace

Bytes LoggedFrame::Payload() const { return Bytes(frame.begin() + kHeadLen, frame.end() - kCrcLen); }

std::vector<LoggedFrame> LoggedFrames(const std::string& log) {
  std::vector<LoggedFrame> frames;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    LoggedFrame frame;
    if (ParseLine(line, frame)) frames.push_back(std::move(frame));
  }
  return frames;
}

std::vector<LoggedFrame> Requests(const std::string& log) {
  std::vector<LoggedFrame> requests;
  // The loop keeps the returned vector alive until it ends, so moving frames out of it copies no
  // bytes.
  for (LoggedFrame& f : LoggedFrames(log))
    if (f.received && f.ours) requests.push_back(std::move(f));
  return requests;
}

Bytes ReceivedBytes(const std::string& log) {
  Bytes all;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    bool received = false;
    Bytes bytes;
    if (ParseTraffic(words, received, bytes) && received) all.insert(all.end(), bytes.begin(), bytes.end());
  }
  return all;
}

std::vector<std::string> CommandNames(const std::vector<LoggedFrame>& frames) {
  std::vector<std::string> names;
  for (const LoggedFrame& f : frames) names.push_back(f.command);
  return names;
}

std::string SpacedHex(const Bytes& bytes) { return Hex(bytes, " "); }
std::string PlainHex(const Bytes& bytes) { return Hex(bytes, ""); }

}  // namespace orlenta::clitest
