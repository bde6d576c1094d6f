/*
 * Turns one row of the traffic log into text lines: address, code, data fields and CRC.
 * DecodeFrame works from the front and stops where the frame is too short, then passes the bytes
 * between header and CRC to DecodeData, which picks the fields by the row's command and direction.
 * The CRC is computed afresh and set beside the one in the frame.
 */
#include "monitor/FrameDecode.h"

#include "protocol/command_names.h"
#include "protocol/cp1251.h"
#include "protocol/crc.h"
#include "protocol/float.h"
#include "protocol/frame.h"
#include "protocol/hex.h"
#include "protocol/payload.h"
#include "protocol/typeCMD.h"

namespace orlenta {
namespace {

QString HexByte(std::uint8_t b) { return QString::fromStdString(Hex({&b, 1})); }

QString HexWord(std::uint16_t w) { return QStringLiteral("%1").arg(w, 4, 16, QLatin1Char('0')).toUpper(); }

// What the data bytes of a frame hold, by command and direction.
void DecodeData(const TTrafficRow& row, const TBytes& frame, std::size_t data_end, QStringList& lines) {
  const bool request = row.Direction == TDirection::Request;
  // DecodeFrame lets nothing shorter than the frame overhead through, so this cannot wrap below
  // zero.
  const std::size_t data_len = data_end - kDataStart;
  const std::uint8_t* data = frame.data() + kDataStart;
  // Reads four bytes without a check, so data_len must be tested before each call.
  auto number_at = [&](std::size_t offset) {
    return QString::number(BytesToFloat(WireWord(data + offset)), 'g', 7);
  };
  switch (row.CmdNo) {
    case ReadParamInfo:
    case ReadValue:
      if (request && data_len >= 1) lines << QStringLiteral("параметр: %1").arg(data[0]);
      if (!request && data_len >= 4) lines << QStringLiteral("значение: %1").arg(number_at(0));
      // Unit and Dp follow the four bytes of the number, at offsets 4 and 5, hence the six.
      if (!request && row.CmdNo == ReadParamInfo && data_len >= 6)
        lines << QStringLiteral("единица: %1").arg(data[4]) << QStringLiteral("Dp: %1").arg(data[5]);
      return;
    case WriteParamInfo:
      if (const auto info = ParamInfoOfPayload(data, data_len); request && info)
        lines << QStringLiteral("параметр: %1").arg(info->Param)
              << QStringLiteral("шкала: %1").arg(QString::number(info->Scale, 'g', 7))
              << QStringLiteral("единица: %1").arg(info->Unit) << QStringLiteral("Dp: %1").arg(info->Dp);
      return;
    case WriteInfoText:
    case ReadInfoText:
      // The text travels in the request when written and in the reply when read; for a
      // ReadInfoText request the test is true == false and nothing is listed.
      if (request == (row.CmdNo == WriteInfoText) && data_len > 0)
        lines << QStringLiteral("текст: «%1»")
                     .arg(QString::fromStdString(Cp1251ToUtf8(InfoTextOf(data, data_len))));
      return;
    default:
      if (data_len > 0) {
        lines << QStringLiteral("данные: %1").arg(QString::fromStdString(Hex({data, data_len})));
      }
  }
}

}  // namespace

QStringList DecodeFrame(const TTrafficRow& row) {
  const TBytes& frame = row.Bytes;
  QStringList lines;
  if (frame.size() >= 2) lines << QStringLiteral("адрес: %1").arg(AddressAt(frame.data()));
  if (frame.size() >= 3) {
    // The name comes from the code byte in the frame, not from the row's command, so an unknown
    // code shows as a question mark.
    const std::string_view name = CommandByCode(frame[2]) ? CommandName(*CommandByCode(frame[2])) : "?";
    lines << QStringLiteral("код: %1 (%2)").arg(HexByte(frame[2]), QString::fromUtf8(name.data(), name.size()));
  }
  if (frame.size() < kFrameOverhead) return lines;
  // The frame's own length for a request or a reply; stray bytes are read as a whole.
  const std::size_t len = row.CmdNo >= 0 && row.CmdNo < static_cast<int>(kCommandCount)
                              ? std::min<std::size_t>(frame.size(), row.Direction == TDirection::Request
                                                                        ? kCommands[row.CmdNo].ReqLen
                                                                        : kCommands[row.CmdNo].AnsLen)
                              : frame.size();
  if (len < kFrameOverhead) return lines;
  // Without a command the layout of the data is unknown, so a negative CmdNo gets only the
  // address, code and CRC lines.
  if (row.CmdNo >= 0) DecodeData(row, frame, len - kCrcLen, lines);
  const std::uint16_t sent = static_cast<std::uint16_t>(frame[len - 2] | frame[len - 1] << 8);
  // AppendCrc puts its two bytes where the frame has its own, so both words are read at the same
  // indices in the same byte order and compare directly.
  TBytes recomputed(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(len - kCrcLen));
  AppendCrc(recomputed);
  const std::uint16_t computed =
      static_cast<std::uint16_t>(recomputed[len - 2] | recomputed[len - 1] << 8);
  lines << QStringLiteral("CRC: %1, вычислен %2%3")
               .arg(HexWord(sent), HexWord(computed), sent == computed ? QString() : QStringLiteral(" — не совпадает"));
  return lines;
}

}  // namespace orlenta
