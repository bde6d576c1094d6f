// The traffic monitor's decoded view of a frame, for any bytes the line may bring under
// any command and direction: it never reads past the frame, names the address of any
// frame of two bytes or more, and says the CRC does not match exactly when it does not.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "monitor/FrameDecode.h"
#include "protocol/frame.h"
#include "protocol/typeCMD.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"

using namespace orlenta;

namespace {

constexpr TDirection kDirections[] = {TDirection::Request, TDirection::Reply, TDirection::Stray};

bool Has(const QStringList& lines, const QString& start) {
  for (const QString& line : lines)
    if (line.startsWith(start)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::TInput input(data, size);
  TTrafficRow row;
  row.Direction = kDirections[input.Byte() % 3];
  // Every row of the table and one past it, and the stray bytes' -1.
  row.CmdNo = static_cast<int>(input.Byte() % (kCommandCount + 2)) - 1;
  if (size > 2) row.Bytes.assign(data + 2, data + size);
  const QStringList lines = DecodeFrame(row);

  const TBytes& frame = row.Bytes;
  if (frame.size() >= 2)
    FUZZ_CHECK(lines.value(0) == QStringLiteral("адрес: %1").arg(AddressAt(frame.data())),
               "the address is not the first line: " + lines.value(0).toStdString());
  // The frame's own length for its command and direction, as the decoder takes it.
  std::size_t len = frame.size();
  if (row.CmdNo >= 0 && row.CmdNo < static_cast<int>(kCommandCount)) {
    const TCommand& command = kCommands[static_cast<std::size_t>(row.CmdNo)];
    const std::size_t own = row.Direction == TDirection::Request ? command.ReqLen : command.AnsLen;
    len = std::min(len, own);
  }
  if (frame.size() < kFrameOverhead || len < kFrameOverhead) {
    FUZZ_CHECK(!Has(lines, QStringLiteral("CRC:")), "a CRC told for a frame too short to carry one");
    return 0;
  }
  TBytes recomputed(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(len - kCrcLen));
  AppendCrc(recomputed);
  const bool intact = std::equal(recomputed.begin(), recomputed.end(), frame.begin());
  FUZZ_CHECK(Has(lines, QStringLiteral("CRC:")), "no CRC line for a frame of " + std::to_string(len) + " bytes");
  FUZZ_CHECK(lines.back().endsWith(QStringLiteral("не совпадает")) != intact,
             "the CRC line says " + lines.back().toStdString() + " of a frame whose CRC " +
                 (intact ? "checks" : "does not check"));
  for (const QString& line : lines) FUZZ_CHECK(!line.contains(QChar(0)), "a decoded line holds a zero character");
  return 0;
}
