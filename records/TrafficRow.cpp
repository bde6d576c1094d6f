#include "records/TrafficRow.h"

#include "protocol/command_names.h"
#include "protocol/frame.h"
#include "protocol/hex.h"

namespace orlenta {
namespace {

QString DirectionMark(TDirection d) {
  switch (d) {
    case TDirection::Request:
      return QStringLiteral("→");
    case TDirection::Reply:
      return QStringLiteral("←");
    case TDirection::Stray:
      break;
  }
  return QStringLiteral("?");
}

}  // namespace

QString OutcomeWords(const TExchangeEnd& e) {
  switch (e.Outcome) {
    case TOutcome::Accepted:
      return e.Extra.empty() ? QStringLiteral("ок") : QStringLiteral("лишние байты");
    case TOutcome::ChecksumWrong:
      return QStringLiteral("ошибка CRC");
    case TOutcome::NoAnswer:
      return e.Reply.empty() ? QStringLiteral("нет ответа") : QStringLiteral("неполный ответ");
    case TOutcome::PortError:
      return QString::fromStdString(e.Detail);
    case TOutcome::Cancelled:  // completions only: never on the tap
    case TOutcome::QueueFull:
      break;
  }
  return {};
}

std::vector<TTrafficRow> RowsOfRequest(const TRequestWritten& e, const QString& clock) {
  return {{e.TimeUs, clock, TDirection::Request, e.Adr, e.CmdNo, e.Bytes, {}, -1}};
}

std::vector<TTrafficRow> RowsOfEnd(const TExchangeEnd& e, const QString& clock) {
  TBytes bytes = e.Reply;
  bytes.insert(bytes.end(), e.Extra.begin(), e.Extra.end());
  // The address a reply carries, not the one asked: a reply from another device shows.
  const int address = bytes.size() >= 2 ? AddressAt(bytes.data()) : -1;
  return {{e.TimeUs, clock, e.Requested ? TDirection::Reply : TDirection::Stray, address, e.CmdNo, std::move(bytes),
           OutcomeWords(e), e.ResponseUs >= 0 ? e.ResponseUs / 1000.0 : -1}};
}

std::vector<TTrafficRow> RowsOfStray(const TStrayBytes& e, const QString& clock) {
  return {{e.TimeUs, clock, TDirection::Stray, -1, -1, e.Bytes, {}, -1}};
}

QString RowCell(const TTrafficRow& row, int column) {
  switch (column) {
    case 0:
      return row.Clock;
    case 1:
      return DirectionMark(row.Direction);
    case 2:
      return row.Address >= 0 ? QString::number(row.Address) : QString();
    case 3: {
      if (row.CmdNo < 0) return {};
      const std::string_view name = CommandName(static_cast<TCmd>(row.CmdNo));
      return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    case 4:
      return QString::fromStdString(Hex(row.Bytes));
    case 5:
      return row.Outcome;
    case 6:
      return row.ResponseMs >= 0 ? QString::number(row.ResponseMs, 'f', 1) : QString();
  }
  return {};
}

QStringList RowCells(const TTrafficRow& row) {
  QStringList cells;
  for (int column = 0; column < kRowColumns; ++column) cells << RowCell(row, column);
  return cells;
}

QString RowLine(const TTrafficRow& row) { return RowCells(row).join(QLatin1Char('\t')); }

}  // namespace orlenta
