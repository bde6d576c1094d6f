/*
 * Keeps a bounded list of traffic rows and serves it as a table model. Link events are turned into
 * rows stamped with the time they arrive here, and Append adds them, dropping the oldest beyond
 * kMaxRows. Changes to the list are wrapped in the model's begin and end calls, which keep
 * attached views in step.
 */
#include "monitor/TrafficLog.h"

#include <QSaveFile>
#include <QTime>
#include <stdexcept>

namespace orlenta {
namespace {

QString WallClock() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")); }

}  // namespace

void TTrafficLog::RequestWritten(const TRequestWritten& e) { Append(RowsOfRequest(e, WallClock())); }
void TTrafficLog::ExchangeEnded(const TExchangeEnd& e) { Append(RowsOfEnd(e, WallClock())); }
void TTrafficLog::StrayBytes(const TStrayBytes& e) { Append(RowsOfStray(e, WallClock())); }

void TTrafficLog::Append(std::vector<TTrafficRow> rows) {
  // Rows arriving during a pause are lost, not held back. An empty batch would announce an
  // insertion whose last row precedes its first.
  if (paused_ || rows.empty()) return;
  const int incoming = static_cast<int>(rows.size());
  // With kMaxRows - 1 rows held, three more give an overflow of 2: rows 0 and 1 go, and the batch
  // starts at kMaxRows - 3. A batch must not exceed kMaxRows, or the removal would reach past the
  // rows held.
  const int overflow = static_cast<int>(rows_.size()) + incoming - kMaxRows;
  if (overflow > 0) {
    beginRemoveRows({}, 0, overflow - 1);
    rows_.erase(rows_.begin(), rows_.begin() + overflow);
    endRemoveRows();
  }
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + incoming - 1);
  for (TTrafficRow& row : rows) rows_.push_back(std::move(row));
  endInsertRows();
}

void TTrafficLog::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void TTrafficLog::SaveText(const QString& file_name) const {
  QSaveFile file(file_name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
    throw std::runtime_error("Cannot create file " + file_name.toStdString());
  for (const TTrafficRow& row : rows_) file.write((RowLine(row) + QLatin1Char('\n')).toUtf8());
  // The target file is replaced only here; commit also fails if an earlier write did, and an
  // existing file then stays as it was.
  if (!file.commit()) throw std::runtime_error("Cannot create file " + file_name.toStdString());
}

int TTrafficLog::rowCount(const QModelIndex& parent) const {
  // Rows of a table have no children, so under a valid parent the count must be zero.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TTrafficLog::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TTrafficLog::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  return RowCells(Row(index.row())).value(index.column());
}

QVariant TTrafficLog::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  // The order must match the cells RowCells gives, since both are looked up by the same column
  // number.
  static const QStringList kHeaders = {QStringLiteral("Время"),   QStringLiteral("Напр."),
                                       QStringLiteral("Адрес"),   QStringLiteral("Команда"),
                                       QStringLiteral("Байты"),   QStringLiteral("Результат"),
                                       QStringLiteral("Ответ, мс")};
  return kHeaders.value(section);
}

}  // namespace orlenta
