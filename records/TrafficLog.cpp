#include "records/TrafficLog.h"

#include <QSaveFile>
#include <stdexcept>

namespace orlenta {

TTrafficLog::TTrafficLog(QObject* parent) : QAbstractTableModel(parent) {
  hand_over_timer_.setSingleShot(true);
  hand_over_timer_.setInterval(kHandOverMs);
  connect(&hand_over_timer_, &QTimer::timeout, this, &TTrafficLog::HandOver);
}

void TTrafficLog::RequestWritten(const TRequestWritten& e) { Append(RowsOfRequest(e, wall_clock_.Now())); }
void TTrafficLog::ExchangeEnded(const TExchangeEnd& e) { Append(RowsOfEnd(e, wall_clock_.Now())); }
void TTrafficLog::StrayBytes(const TStrayBytes& e) { Append(RowsOfStray(e, wall_clock_.Now())); }

void TTrafficLog::Append(std::vector<TTrafficRow> rows) {
  if (paused_ || rows.empty()) return;
  for (TTrafficRow& row : rows) waiting_.push_back(std::move(row));
  // Rows that the cap would drop at the hand-over are let go now, so that the waiting
  // ones stay bounded too, however long the hand-over is kept from running.
  if (waiting_.size() > static_cast<std::size_t>(kMaxRows)) waiting_.erase(waiting_.begin(), waiting_.end() - kMaxRows);
  if (!hand_over_timer_.isActive()) hand_over_timer_.start();
}

void TTrafficLog::HandOver() {
  hand_over_timer_.stop();
  if (waiting_.empty()) return;
  std::vector<TTrafficRow> incoming;
  incoming.swap(waiting_);
  const int count = static_cast<int>(incoming.size());
  // No more than kMaxRows wait, so the oldest rows held are all that can overflow.
  const int overflow = static_cast<int>(rows_.size()) + count - kMaxRows;
  if (overflow > 0) {
    beginRemoveRows({}, 0, overflow - 1);
    rows_.erase(rows_.begin(), rows_.begin() + overflow);
    endRemoveRows();
  }
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + count - 1);
  for (TTrafficRow& row : incoming) rows_.push_back(std::move(row));
  endInsertRows();
}

void TTrafficLog::Clear() {
  hand_over_timer_.stop();
  waiting_.clear();
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void TTrafficLog::SaveText(const QString& file_name) {
  HandOver();
  QSaveFile file(file_name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
    throw std::runtime_error("Cannot create file " + file_name.toStdString());
  for (const TTrafficRow& row : rows_) file.write((RowLine(row) + QLatin1Char('\n')).toUtf8());
  if (!file.commit()) throw std::runtime_error("Cannot create file " + file_name.toStdString());
}

int TTrafficLog::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TTrafficLog::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TTrafficLog::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  return RowCell(Row(index.row()), index.column());
}

QVariant TTrafficLog::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  static const QStringList kHeaders = {QStringLiteral("Время"),    QStringLiteral("Напр."), QStringLiteral("Адрес"),
                                       QStringLiteral("Команда"),  QStringLiteral("Байты"), QStringLiteral("Результат"),
                                       QStringLiteral("Ответ, мс")};
  return kHeaders.value(section);
}

}  // namespace orlenta
