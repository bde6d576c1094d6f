/*
 * Prints the line's traffic on standard error as it happens, one time-stamped line per event,
 * which keeps standard output for a command's own results. The session subscribes this listener
 * when verbose output is asked for.
 */
#include "cli/FrameLog.h"

#include <QString>
#include <QTime>
#include <cstdio>
#include <string>

#include "protocol/hex.h"
#include "protocol/command_names.h"

namespace orlenta::cli {
namespace {

void Line(const char* direction, const TBytes& bytes, const std::string& rest) {
  const std::string time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
  std::fprintf(stderr, "%s %s %s%s%s\n", time.c_str(), direction, Hex(bytes).c_str(), rest.empty() ? "" : "  ",
               rest.c_str());
}

std::string Name(std::uint8_t command) { return std::string(CommandName(static_cast<TCmd>(command))); }

}  // namespace

void TFrameLog::RequestWritten(const TRequestWritten& e) {
  Line("->", e.Bytes, Name(e.CmdNo) + " to " + std::to_string(e.Adr));
}

void TFrameLog::ExchangeEnded(const TExchangeEnd& e) {
  std::string rest = Name(e.CmdNo) + " " + std::string(OutcomeName(e.Outcome));
  // A negative response time means there is none to show. Dividing by 1000.0 keeps the fraction:
  // 12345 prints as "12.345 ms".
  if (e.ResponseUs >= 0) rest += " " + QString::number(e.ResponseUs / 1000.0, 'f', 3).toStdString() + " ms";
  if (!e.Detail.empty()) rest += ": " + e.Detail;
  Line("<-", e.Reply, rest);
  // Surplus bytes get a line of their own, apart from the reply.
  if (!e.Extra.empty()) Line("<?", e.Extra, "beyond the reply's length");
}

void TFrameLog::StrayBytes(const TStrayBytes& e) { Line("??", e.Bytes, "outside an exchange"); }

}  // namespace orlenta::cli
