#pragma once
// The monitor's table of frames: a listener on the link that keeps the newest rows, at
// most kMaxRows, so that a day of polling cannot eat the memory. "Пауза" stops adding
// rows; what the link tells meanwhile is let go.
//
// Rows wait a moment before the table takes them: they are handed over at most every
// kHandOverMs, many at once, so that a view of the table is told and redrawn a few
// times a second, never once per frame while the readings cycle runs.

#include <QAbstractTableModel>
#include <QString>
#include <QTimer>
#include <deque>

#include "records/TrafficRow.h"
#include "records/WallClock.h"

namespace orlenta {

class TTrafficLog : public QAbstractTableModel, public TExchangeListener {
  Q_OBJECT

 public:
  static constexpr int kMaxRows = 100'000;
  static constexpr int kHandOverMs = 200;
  enum TColumn { Time, Direction, Address, Command, Bytes, Outcome, Response, kColumnCount };
  static_assert(kColumnCount == kRowColumns);

  explicit TTrafficLog(QObject* parent = nullptr);

  void RequestWritten(const TRequestWritten& e) override;
  void ExchangeEnded(const TExchangeEnd& e) override;
  void StrayBytes(const TStrayBytes& e) override;

  void SetPaused(bool paused) { paused_ = paused; }
  bool Paused() const { return paused_; }
  void Clear();
  // Hands the waiting rows to the table now rather than at the next turn of its pace.
  void HandOver();
  const TTrafficRow& Row(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
  // Every row, one line each, as the table shows them, the waiting ones included. Throws std::runtime_error
  // "Cannot create file <name>" when the file cannot be written.
  void SaveText(const QString& file_name);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  void Append(std::vector<TTrafficRow> rows);

  std::deque<TTrafficRow> rows_;
  std::vector<TTrafficRow> waiting_;  // told, not yet in the table
  QTimer hand_over_timer_;
  TWallClock wall_clock_;
  bool paused_ = false;
};

}  // namespace orlenta
