/*
 * Shows the traffic log as a table, the current row decoded field by field, and a line of
 * counters. The log is the table's model, so new rows arrive through model signals, while the
 * counters are read from the statistics on a timer. The window holds only references to both,
 * which must outlive it; pausing and clearing act on the log itself.
 */
#include "monitor/MonitorWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

#include "monitor/FrameDecode.h"
#include "ui/Support.h"

namespace orlenta {
namespace {

constexpr int kCountersRefreshMs = 500;

QString Ms(double ms) { return QString::number(ms, 'f', 1); }

}  // namespace

TMonitorWindow::TMonitorWindow(TTrafficLog& log, TExchangeStats& stats, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log), stats_(stats) {
  setupUi(this);
  Table->setModel(&log_);
  Table->verticalHeader()->hide();
  Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  Table->horizontalHeader()->setStretchLastSection(true);
  Table->setColumnWidth(TTrafficLog::Bytes, 260);
  Table->setColumnWidth(TTrafficLog::Outcome, 110);
  Decoded->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  // setModel installs a new selection model, so this connection must come after it.
  connect(Table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowDecoded(); });
  connect(&log_, &QAbstractItemModel::rowsInserted, this, [this] { FollowNewRows(); });
  connect(PauseButton, &QPushButton::toggled, this, [this](bool paused) { log_.SetPaused(paused); });
  connect(ClearButton, &QPushButton::clicked, this, [this] {
    log_.Clear();
    // A model reset drops the current row without emitting currentRowChanged, so the pane would go
    // on showing a removed frame.
    Decoded->clear();
  });
  // An exception from SaveText comes up through Save, and Qt does not support exceptions leaving a
  // slot; hence the Handler wrapper.
  connect(SaveButton, &QPushButton::clicked, this, Handler([this] { Save(); }));
  connect(ResetButton, &QPushButton::clicked, this, [this] {
    stats_.Reset();
    Counters->setText(CountersText());
  });
  connect(&counters_timer_, &QTimer::timeout, this, [this] { Counters->setText(CountersText()); });
  counters_timer_.start(kCountersRefreshMs);
  Counters->setText(CountersText());
  // The pause belongs to the log, so the button takes its state from there; a toggled signal fired
  // here only sets the value the log already has.
  PauseButton->setChecked(log_.Paused());
}

QString TMonitorWindow::CountersText() const {
  const TResponseSummary r = stats_.Responses();
  // Each arg call fills the lowest marker left, so the calls must keep to the order of %1 to %5;
  // the last one fills %6 to %9 together.
  return QStringLiteral("Запросов: %1   принято: %2   нет ответа: %3   ошибка CRC: %4   неполных: %5   "
                        "ответ, мс: мин %6 / медиана %7 / p95 %8 / макс %9")
      .arg(stats_.Requests())
      .arg(stats_.Accepted())
      .arg(stats_.NoAnswer())
      .arg(stats_.ChecksumErrors())
      .arg(stats_.Incomplete())
      .arg(Ms(r.MinMs), Ms(r.MedianMs), Ms(r.P95Ms), Ms(r.MaxMs));
}

QString TMonitorWindow::SelectedText() const {
  QStringList lines;
  // Only rows selected across all their columns count; a few chosen cells give no line.
  for (const QModelIndex& index : Table->selectionModel()->selectedRows()) lines << RowLine(log_.Row(index.row()));
  return lines.join(QLatin1Char('\n'));
}

std::vector<int> TMonitorWindow::ColumnWidths() const {
  std::vector<int> widths;
  for (int column = 0; column < log_.columnCount(); ++column) widths.push_back(Table->columnWidth(column));
  return widths;
}

void TMonitorWindow::SetColumnWidths(const std::vector<int>& widths) {
  // A shorter list leaves the remaining columns as they are: three widths set columns 0 to 2.
  const int columns = std::min(static_cast<int>(widths.size()), log_.columnCount());
  for (int column = 0; column < columns; ++column)
    if (widths[static_cast<std::size_t>(column)] > 0) Table->setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
}

void TMonitorWindow::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Copy)) {
    QApplication::clipboard()->setText(SelectedText());
    return;
  }
  QWidget::keyPressEvent(e);
}

void TMonitorWindow::ShowDecoded() {
  const QModelIndex current = Table->currentIndex();
  // Follows the current row, not the selection, so several selected rows still give one frame.
  Decoded->setPlainText(current.isValid() ? DecodeFrame(log_.Row(current.row())).join(QLatin1Char('\n')) : QString());
}

void TMonitorWindow::FollowNewRows() {
  // The newest row stays in view while the user is at the bottom; one who scrolled up
  // to read is left where he is.
  QScrollBar* bar = Table->verticalScrollBar();
  if (bar->value() >= bar->maximum() - 2 * Table->verticalHeader()->defaultSectionSize()) Table->scrollToBottom();
}

void TMonitorWindow::Save() {
  const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить обмен"), QString(),
                                                    QStringLiteral("Текст (*.txt);;Все файлы (*)"));
  // An empty name means the dialog was cancelled. The whole log is written, whatever is selected.
  if (!name.isEmpty()) log_.SaveText(name);
}

}  // namespace orlenta
