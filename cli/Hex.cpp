/*
 * Splits the text at blanks, parses each piece as hexadecimal and joins the bytes in order.
 */
#include "cli/Hex.h"

#include <optional>

#include "cli/ExitStatus.h"
#include "protocol/hex.h"

namespace orlenta::cli {

TBytes ParseHexArgument(std::string_view text) {
  TBytes bytes;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t blank = rest.find(' ');
    const std::string_view piece = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    // A leading blank or two in a row leave an empty piece, which is skipped.
    if (piece.empty()) continue;
    const std::optional<TBytes> parsed = ParseHex(piece);
    if (!parsed) UsageError("'" + std::string(text) + "' is not hexadecimal bytes");
    bytes.insert(bytes.end(), parsed->begin(), parsed->end());
  }
  // Empty text or blanks alone never reach the check above, so they are refused here.
  if (bytes.empty()) UsageError("'" + std::string(text) + "' is not hexadecimal bytes");
  return bytes;
}

}  // namespace orlenta::cli
