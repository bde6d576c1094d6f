#pragma once
// "Монитор обмена": a window of its own beside the main window, usable while it polls.
// The table and the counters are kept by the program from its start; the window only
// shows them.

#include <QTimer>
#include <QWidget>
#include <vector>

#include "records/ExchangeStats.h"
#include "records/TrafficLog.h"

// The window's controls, made by uic from monitor/MonitorWindow.ui.
#include "ui_MonitorWindow.h"

namespace orlenta {

class TMonitorWindow : public QWidget, public Ui::TMonitorWindow {
  Q_OBJECT

 public:
  TMonitorWindow(TTrafficLog& log, TExchangeStats& stats, QWidget* parent = nullptr);

  // The counters' line as it stands now.
  QString CountersText() const;
  // The selected rows, one line each, as "Сохранить…" writes them; Ctrl+C copies them.
  QString SelectedText() const;

  // The table's column widths, left to right, as the user left them; kept between runs.
  std::vector<int> ColumnWidths() const;
  // Widths beyond the table's columns are passed over; a zero width is not set.
  void SetColumnWidths(const std::vector<int>& widths);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ShowDecoded();
  void FollowNewRows();
  void Save();

  TTrafficLog& log_;
  TExchangeStats& stats_;
  // The counters are redrawn at a pace of their own, never per exchange.
  QTimer counters_timer_;
};

}  // namespace orlenta
