// orlenta-cli's command line from any bytes: the arguments (split at zero bytes) through
// ParseCommandLine, and the whole input as the bytes of "raw" through ParseHexArgument.
//
// A command line is refused only with the errors the program turns into exit status 2,
// and one it takes holds values the commands can use. The first input byte picks what
// cfg.xml gave: bit 0 a port, bit 1 a speed, bit 2 a pause.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/Hex.h"
#include "protocol/convert.h"
#include "tests/fuzz/fuzz_check.h"

using namespace orlenta;
using namespace orlenta::cli;

namespace {

// Pairs of hexadecimal digits; blanks only between pieces, each piece whole pairs.
std::optional<std::vector<std::uint8_t>> ReadHex(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    if (piece.size() % 2 != 0) return std::nullopt;
    for (std::size_t i = 0; i < piece.size(); i += 2) {
      unsigned value = 0;
      for (const char c : piece.substr(i, 2)) {
        const char* digits = "0123456789abcdef0123456789ABCDEF";
        const char* found = c ? std::strchr(digits, c) : nullptr;
        if (!found) return std::nullopt;
        value = value * 16 + static_cast<unsigned>((found - digits) % 16);
      }
      bytes.push_back(static_cast<std::uint8_t>(value));
    }
    start = end + 1;
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

void Hex(std::string_view text) {
  const std::optional<std::vector<std::uint8_t>> want = ReadHex(text);
  try {
    const TBytes got = ParseHexArgument(text);
    FUZZ_CHECK(want && got == *want, "'" + std::string(text) + "' read as other bytes, or not at all");
  } catch (const ECliError& e) {
    FUZZ_CHECK(!want && e.Status() == TExit::Usage, "'" + std::string(text) + "' refused: " + e.what());
  }
}

bool OnlyFor(const std::optional<TCommandLine>& cl, bool given, const char* command) {
  return !given || cl->Command == QLatin1String(command);
}

void CommandLine(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  TFileSettings file;
  if (data[0] & 1) file.Port = 3;
  if (data[0] & 2) file.Baud = 19200;
  if (data[0] & 4) file.Pause = 250;
  QStringList arguments{QStringLiteral("orlenta-cli")};
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find('\0', start);
    if (end == std::string_view::npos) end = rest.size();
    arguments << QString::fromUtf8(rest.data() + start, static_cast<qsizetype>(end - start));
    start = end + 1;
  }

  std::optional<TCommandLine> cl;
  try {
    cl = ParseCommandLine(arguments, [&file](const QString&) { return file; });
  } catch (const ECliError& e) {
    FUZZ_CHECK(e.Status() == TExit::Usage, std::string("refused with another status: ") + e.what());
    return;
  } catch (const EConvertError&) {
    return;  // "... is not a valid integer value": exit status 2 as well
  }
  if (!cl) return;  // --help or --version

  const TLineSettings& line = cl->Line;
  FUZZ_CHECK(!line.Device.isEmpty() || (line.ComNumber > 0 && line.ComNumber <= 0xFFFF), "no port to open");
  FUZZ_CHECK(line.Baud > 0 && line.Timeout.count() > 0, "a speed or a time-out that cannot be");
  FUZZ_CHECK(cl->Pause >= 0 && (!cl->Count || *cl->Count > 0) && (!cl->Duration || *cl->Duration > 0),
             "poll limits that cannot be");
  FUZZ_CHECK(cl->From >= 0 && cl->To <= 0xFFFF && cl->From <= cl->To, "a scan range that cannot be");
  FUZZ_CHECK(!cl->ReplyLen || (*cl->ReplyLen >= 1 && *cl->ReplyLen <= 128), "a reply length that cannot be");
  FUZZ_CHECK(OnlyFor(cl, cl->Count || cl->Duration || cl->Csv, "poll") && OnlyFor(cl, cl->Bauds.has_value(), "scan") &&
                 OnlyFor(cl, cl->DryRun || cl->WithAddress, "load") && OnlyFor(cl, cl->ReplyLen.has_value(), "raw"),
             "an option taken by a command it does not go with");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // --help and --version print on standard output: the fuzzer's own reports go to
  // standard error.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  new QCoreApplication(*argc, *argv);
  QCoreApplication::setApplicationVersion(QStringLiteral("0.0"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CommandLine(data, size);
  Hex(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
