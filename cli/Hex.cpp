#include "cli/Hex.h"

#include <cctype>

#include "cli/ExitStatus.h"

namespace orlenta::cli {
namespace {

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

}  // namespace

std::string ToHex(const TBytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

TBytes ParseHex(std::string_view text) {
  TBytes bytes;
  int high = -1;
  for (char c : text) {
    if (c == ' ' && high < 0) continue;
    const int nibble = Nibble(c);
    if (nibble < 0) UsageError("'" + std::string(text) + "' is not hexadecimal bytes");
    if (high < 0) {
      high = nibble;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | nibble));
      high = -1;
    }
  }
  if (high >= 0 || bytes.empty()) UsageError("'" + std::string(text) + "' is not hexadecimal bytes");
  return bytes;
}

}  // namespace orlenta::cli
