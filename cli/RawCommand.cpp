// raw: any frame, with the CRC appended, and the reply in hex.
#include "cli/Commands.h"
#include "cli/DeviceReport.h"
#include "cli/ExitStatus.h"
#include "cli/Hex.h"
#include "protocol/hex.h"
#include "protocol/command_names.h"
#include "protocol/frame.h"

namespace orlenta::cli {

void RunRaw(TLineSession& line, const TCommandLine& cl) {
  RequireArgs(cl, 1, 1000, "raw HEX... [--reply-len N]");
  TBytes frame;
  for (const QString& arg : cl.Args) {
    const TBytes part = ParseHexArgument(arg.toStdString());
    // Arguments are joined in order, so "05 00" followed by "44" is the same frame as "050044".
    frame.insert(frame.end(), part.begin(), part.end());
  }
  // This check also makes reading the command code at frame[2] below valid.
  if (frame.size() < kDataStart) UsageError("raw: a frame starts with two address bytes and a command code");
  if (frame.size() + kCrcLen > kFrameSize) UsageError("raw: a frame holds at most 126 bytes before its CRC");
  std::uint8_t reply_len = 0;
  // A length given by the user wins, even for a command the table knows. Otherwise the command
  // code in the frame selects it.
  if (cl.ReplyLen) {
    reply_len = static_cast<std::uint8_t>(*cl.ReplyLen);
  } else if (const auto command = CommandByCode(frame[2])) {
    reply_len = kCommands[*command].AnsLen;
  } else {
    UsageError("raw: the device knows no command " + Hex({frame.data() + 2, 1}) + "; give --reply-len N");
  }
  const TExchangeEnd end = line.TryFrame(frame, reply_len);
  // TryFrame reports a silent device as an outcome, so the outcome is checked before the reply is
  // printed.
  RequireAccepted(end);
  PrintLine(Hex(end.Reply));
}

}  // namespace orlenta::cli
