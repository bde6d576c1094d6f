#pragma once
// One line of the traffic monitor: a frame that went over the line, as the table shows
// it and as "Сохранить…" writes it.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "link/Exchange.h"

namespace orlenta {

enum class TDirection { Request, Reply, Stray };

struct TTrafficRow {
  std::int64_t TimeUs = 0;  // monotonic, as the link tells it
  QString Clock;            // hh:mm:ss.mmm of the wall clock when it was told
  TDirection Direction = TDirection::Request;
  int Address = -1;  // -1 where the frame carries none
  int CmdNo = -1;    // -1 for stray bytes
  TBytes Bytes;
  QString Outcome;         // "ок", "нет ответа", ... for a reply; empty otherwise
  double ResponseMs = -1;  // for a reply taken; -1 otherwise
};

// The rows of one event. A reply with bytes beyond its length gives one row, whose
// outcome says so; a no-answer gives one row with the bytes that came, if any.
std::vector<TTrafficRow> RowsOfRequest(const TRequestWritten& e, const QString& clock);
std::vector<TTrafficRow> RowsOfEnd(const TExchangeEnd& e, const QString& clock);
std::vector<TTrafficRow> RowsOfStray(const TStrayBytes& e, const QString& clock);

// The outcome's words in the monitor: "ок", "ошибка CRC", "нет ответа" (nothing came),
// "неполный ответ" (too few bytes), "лишние байты" (more than the reply's length).
QString OutcomeWords(const TExchangeEnd& e);

// The columns of the table, in order: time, direction, address, command, bytes,
// outcome, response time. A view asks for one cell at a time, so each is made alone.
inline constexpr int kRowColumns = 7;
QString RowCell(const TTrafficRow& row, int column);
QStringList RowCells(const TTrafficRow& row);
// One line of a saved log: the cells, separated by tabs.
QString RowLine(const TTrafficRow& row);

}  // namespace orlenta
