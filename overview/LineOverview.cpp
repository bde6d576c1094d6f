/*
 * Runs the polling of a list of meters and turns what the cycle reports into table cells.
 * StartPolling makes a fresh TLinePoll and connects the cycle's signals to the Show methods and
 * CountExchange, which look their row up by address, so a report for a meter no longer listed is
 * dropped. The existence of poll_ is the polling state itself: resetting it ends the run. Row r of
 * rows_ and row r of Table are the same meter, so both must be changed together. Changes of the
 * list after construction end in ListChanged, which restarts a run under way.
 */
#include "overview/LineOverview.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLocale>
#include <algorithm>
#include <set>

#include "overview/LinePoll.h"
#include "readings/Poller.h"
#include "readings/ReadingFormat.h"
#include "service/ScanDialog.h"
#include "ui/Support.h"

namespace orlenta {
namespace {

// A state without a case here gives an empty text.
QString StateText(TMeterState state) {
  switch (state) {
    case TMeterState::NotAsked:
      return QStringLiteral("не опрошен");
    case TMeterState::Online:
      return QStringLiteral("на связи");
    case TMeterState::Offline:
      return QStringLiteral("нет ответа");
  }
  return {};
}

// A parameter's bit in TRow::Silent; parameters are numbered from 1.
std::uint8_t ParamBit(int param) { return static_cast<std::uint8_t>(1u << param); }

const QString kRecordText = QStringLiteral("Запись в CSV…");
const QString kStopRecordText = QStringLiteral("Остановить запись");

}  // namespace

// Builds the rows from the given list without calling ListChanged, so the list is not handed back
// through the MetersChanged hook while the window is being made.
TLineOverview::TLineOverview(TDeviceLink& link, const std::vector<std::uint16_t>& meters, TLineOverviewHooks hooks,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), link_(link), hooks_(std::move(hooks)), fit_columns_(link.Clock()) {
  setupUi(this);
  // The widths are fitted to the contents when rows come and meters are identified, not
  // at every value: a header that fits itself measures every row at each change.
  Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Fitted once the first values of the meters just identified are in.
  fit_columns_.setInterval(1000);
  connect(&fit_columns_, &TFineTimer::timeout, this, [this] { Table->resizeColumnsToContents(); });
  // Interval zero and single shot: the slot runs once, when control is back in the event loop, and
  // takes every response time noted until then in one pass.
  show_responses_.setSingleShot(true);
  show_responses_.setInterval(0);
  connect(&show_responses_, &QTimer::timeout, this, [this] { ShowResponses(); });
  // An address listed twice gets one row: 5, 5, 7 makes two rows. RowOf relies on this, as it
  // stops at the first match.
  for (std::uint16_t address : meters)
    if (RowOf(address) < 0) AppendRow(address);

  connect(PollButton, &QPushButton::clicked, this, Handler([this] { PollButtonClick(); }));
  connect(StopButton, &QPushButton::clicked, this, Handler([this] { StopPolling(); }));
  connect(FindButton, &QPushButton::clicked, this, Handler([this] { FindButtonClick(); }));
  connect(AddButton, &QPushButton::clicked, this, Handler([this] { AddButtonClick(); }));
  connect(RemoveButton, &QPushButton::clicked, this, Handler([this] { RemoveButtonClick(); }));
  connect(RecordButton, &QPushButton::clicked, this, Handler([this] { RecordButtonClick(); }));
  connect(Table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { RunHandler([&] { OpenRow(row); }); });
  ShowButtons();
}

// Defined here and not in the header because unique_ptr needs the complete TLinePoll to delete it,
// and the header only declares that class.
TLineOverview::~TLineOverview() = default;

std::vector<std::uint16_t> TLineOverview::Meters() const {
  std::vector<std::uint16_t> addresses;
  for (const TRow& row : rows_) addresses.push_back(row.Address);
  return addresses;
}

void TLineOverview::PollButtonClick() { StartPolling(true); }

// The address is copied and polling stopped before the hook is called, so that the line is free
// when the window takes the meter.
void TLineOverview::OpenRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const std::uint16_t address = rows_[static_cast<std::size_t>(row)].Address;
  StopPolling();
  if (hooks_.OpenMeter) hooks_.OpenMeter(address);
}

void TLineOverview::StartPolling(bool count_anew) {
  // The pause is read first: a pause that is no number stops here, with nothing changed.
  const std::chrono::milliseconds pause = hooks_.Pause ? hooks_.Pause() : std::chrono::milliseconds(0);
  // The old run must be gone before the new one is made: assigning over poll_ would construct the
  // second TLinePoll, with its own claim on the line, while the first still held one. With an
  // empty list, as after the last row is removed, the run ends here and none follows.
  StopPolling();
  if (rows_.empty()) return;
  if (hooks_.StopWindowTraffic) hooks_.StopWindowTraffic();
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    TRow& row = rows_[static_cast<std::size_t>(r)];
    // With count_anew false only rows that have never been in a run start from zero. A meter with
    // 4 failures keeps its 4 when another is added beside it.
    if (count_anew || !row.Counted) {
      row.Counted = true;
      row.Errors = 0;
      SetText(r, kErrors, QStringLiteral("0"));
    }
    // Greys the row and clears its silent parameters; the values of the last run stay readable
    // until new ones come.
    ShowState(row.Address, TMeterState::NotAsked);
  }
  // A negative pause counts as none: -5 ms becomes 0.
  poll_ = std::make_unique<TLinePoll>(link_, Meters(), std::max(pause, std::chrono::milliseconds(0)));
  TLineCycle& cycle = poll_->Cycle();
  connect(&cycle, &TLineCycle::MeterIdentified, this, &TLineOverview::ShowIdentity);
  connect(&cycle, &TLineCycle::ValueRead, this, &TLineOverview::ShowValue);
  connect(&cycle, &TLineCycle::StateChanged, this, &TLineOverview::ShowState);
  connect(&cycle, &TLineCycle::ParameterAnswering, this, &TLineOverview::ShowAnswering);
  connect(&cycle, &TLineCycle::ExchangeEnded, this, &TLineOverview::CountExchange);
  connect(&cycle, &TLineCycle::PortFailed, this, &TLineOverview::PortFailed);
  ShowButtons();
  // Started last, when all the slots are connected, so that no early report is missed.
  cycle.Start();
}

void TLineOverview::StopPolling() {
  if (!poll_) return;
  // Destroying the poll stops the cycle and gives the line back. It comes before ShowButtons,
  // which reads Polling() from poll_.
  poll_.reset();
  ShowButtons();
}

void TLineOverview::PortFailed(const QString& message) {
  // Told from within the cycle, which is stopped here and let go once it has returned;
  // the port's own words go to the box.
  poll_->Cycle().Stop();
  // Queued because resetting poll_ here would destroy the cycle while its own code is still
  // running. The captured pointer serves only for comparison and is not followed. With this window
  // as the context, the call is dropped if the window is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this, message, stopped = poll_.get()] {
        // Unless "Опрос" was pressed again meanwhile.
        if (poll_.get() == stopped) StopPolling();
        ShowStandardError(message);
      },
      Qt::QueuedConnection);
}

// Polling is not taken up again after the search: AddMeters finds no run to restart, so the new
// rows wait for "Опрос".
void TLineOverview::FindButtonClick() {
  StopPolling();
  if (hooks_.StopWindowTraffic) hooks_.StopWindowTraffic();
  TScanDialog dialog(link_, hooks_.Speeds ? hooks_.Speeds() : std::vector<int>{}, this);
  dialog.exec();
  // The dialog leaves the line at its speed: the meters found at any other would not
  // answer the overview.
  const int baud = link_.ComPort.Baud();
  std::vector<std::uint16_t> found;
  for (const TScanAnswer& answer : dialog.Answers())
    if (answer.Baud == baud) found.push_back(answer.Address);
  AddMeters(found);
}

void TLineOverview::AddButtonClick() {
  bool ok = false;
  // The offer is one past the last row's address, worked out as int: after 65535 it is 65536,
  // which the input box holds to its maximum. The same limits make the cast to 16 bits below
  // lossless.
  const int address = QInputDialog::getInt(this, QStringLiteral("Добавить прибор"), QStringLiteral("Адрес прибора:"),
                                           rows_.empty() ? 1 : rows_.back().Address + 1, 0, 0xFFFF, 1, &ok);
  if (!ok) return;
  if (!AddMeters({static_cast<std::uint16_t>(address)}))
    ShowError(QStringLiteral("Прибор %1 уже есть в списке").arg(address));
}

// Each address is checked against the rows as they grow, so one repeated within the argument is
// added once too. ListChanged comes after the loop, so a run restarts once and not per meter.
bool TLineOverview::AddMeters(const std::vector<std::uint16_t>& addresses) {
  bool added = false;
  for (std::uint16_t address : addresses) {
    if (RowOf(address) >= 0) continue;
    AppendRow(address);
    added = true;
  }
  if (added) ListChanged();
  return added;
}

void TLineOverview::RemoveButtonClick() {
  // The set orders the row numbers; with rows 1 and 3 chosen, 3 goes first and 1 is still the
  // right row afterwards.
  std::set<int> chosen;
  for (const QModelIndex& index : Table->selectionModel()->selectedRows()) chosen.insert(index.row());
  if (chosen.empty()) return;
  // From the bottom up, so that the rows above keep their numbers.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    Table->removeRow(*it);
    rows_.erase(rows_.begin() + *it);
  }
  ListChanged();
}

void TLineOverview::ListChanged() {
  if (hooks_.MetersChanged) hooks_.MetersChanged(Meters());
  // Polling goes on over the new list; the failures counted so far stay.
  if (Polling()) StartPolling(false);
  ShowButtons();
}

void TLineOverview::RecordButtonClick() {
  if (Recording()) {
    StopRecording();
    return;
  }
  const QString file_name = QFileDialog::getSaveFileName(this, QStringLiteral("Запись в CSV"), QString(),
                                                         QStringLiteral("CSV (*.csv);;Все файлы (*)"));
  if (!file_name.isEmpty()) StartRecording(file_name);
}

void TLineOverview::StartRecording(const QString& file_name) {
  // Start comes first: if it throws, the button still offers to start a recording.
  recorder_.Start(file_name, TReadingsRecorder::TColumns::Line);
  RecordButton->setText(kStopRecordText);
  RecordButton->setToolTip(QDir::toNativeSeparators(file_name));
}

void TLineOverview::StopRecording() {
  recorder_.Stop();
  RecordButton->setText(kRecordText);
  RecordButton->setToolTip(QStringLiteral("Записывать все показания всех приборов в файл CSV"));
}

// Only polling ends here; a recording under way is not touched.
void TLineOverview::closeEvent(QCloseEvent* e) {
  StopPolling();
  QWidget::closeEvent(e);
}

void TLineOverview::AppendRow(std::uint16_t address) {
  const int r = Table->rowCount();
  Table->insertRow(r);
  rows_.push_back({address});
  // Every cell needs its item now, since SetText and PaintRow use Table->item without checking for
  // null.
  for (int c = 0; c < kColumns; ++c) Table->setItem(r, c, new QTableWidgetItem);
  SetText(r, kAddress, QString::number(address));
  SetText(r, kState, StateText(TMeterState::NotAsked));
  PaintRow(r);
  fit_columns_.start();
}

int TLineOverview::RowOf(std::uint16_t address) const {
  for (std::size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].Address == address) return static_cast<int>(r);
  return -1;
}

void TLineOverview::SetText(int row, int column, const QString& text) { Table->item(row, column)->setText(text); }

void TLineOverview::ShowIdentity(std::uint16_t address, const TMeterIdentity& identity) {
  const int r = RowOf(address);
  if (r < 0) return;
  TRow& row = rows_[static_cast<std::size_t>(r)];
  // A meter reporting 5 parameters is held to the 3 columns there are; one reporting 1 has the
  // cells of 2 and 3 emptied below.
  row.ParamCount = std::min<std::uint8_t>(identity.ParamCount, 3);
  SetText(r, kSerial, QString::number(identity.Serial));
  // The parameters the meter does not have are not polled and stay empty.
  for (int n = row.ParamCount + 1; n <= 3; ++n) SetText(r, kParam1 + n - 1, {});
  // Its values come next: room for them.
  fit_columns_.start();
}

void TLineOverview::ShowValue(const TMeterValue& value) {
  const int r = RowOf(value.Address);
  if (r < 0 || value.Param < 1 || value.Param > 3) return;
  QString text = QString::fromStdString(ReadingText(value.Dp, value.Value));
  const QString unit = UnitLabelText(value.Unit);
  if (!unit.isEmpty()) text += QLatin1Char(' ') + unit;
  SetText(r, kParam1 + value.Param - 1, text);
  // The local time is worked out once a second per row, not per value: each working
  // out asks the system for its time zone.
  TRow& shown = rows_[static_cast<std::size_t>(r)];
  const qint64 second = value.Time.toSecsSinceEpoch();
  if (second != shown.TimeShown) {
    shown.TimeShown = second;
    SetText(r, kTime, value.Time.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
  }
  if (!recorder_.Recording()) return;
  try {
    recorder_.RecordMeter(value.Time.toLocalTime(), value.Address, value.Param, value.Dp, value.Unit, value.Value);
  } catch (const ERecordingError& e) {
    // A failed write ends the recording but not the polling, and the value is already in its cell.
    StopRecording();
    // Told after the cycle's step that brought the value, not inside it.
    QMetaObject::invokeMethod(
        this, [message = QString::fromUtf8(e.what())] { ShowStandardError(message); }, Qt::QueuedConnection);
  }
}

void TLineOverview::ShowState(std::uint16_t address, TMeterState state) {
  const int r = RowOf(address);
  if (r < 0) return;
  TRow& row = rows_[static_cast<std::size_t>(r)];
  row.State = state;
  row.Silent = 0;
  SetText(r, kState, StateText(state));
  PaintRow(r);
}

// Marks one parameter without touching its text. With 1 and 3 silent, Silent is 2 + 8 = 10; when 3
// answers again, 2 is left.
void TLineOverview::ShowAnswering(std::uint16_t address, std::uint8_t param, bool answering) {
  const int r = RowOf(address);
  if (r < 0 || param < 1 || param > 3) return;
  std::uint8_t& silent = rows_[static_cast<std::size_t>(r)].Silent;
  if (answering)
    silent &= static_cast<std::uint8_t>(~ParamBit(param));
  else
    silent |= ParamBit(param);
  PaintRow(r);
}

// Any outcome but Accepted adds one failure. A negative response time is not shown, so the cell
// keeps the earlier one; of several before the next pass, the last wins.
void TLineOverview::CountExchange(std::uint16_t address, TOutcome outcome, std::int64_t response_us) {
  const int r = RowOf(address);
  if (r < 0) return;
  TRow& row = rows_[static_cast<std::size_t>(r)];
  if (outcome == TOutcome::Accepted) {
    // Shown once the line's next request is out: told before it, a changed cell would
    // hold that request up by the table's bookkeeping.
    if (response_us >= 0) {
      row.ResponseUs = response_us;
      row.ResponseDue = true;
      if (!show_responses_.isActive()) show_responses_.start();
    }
    return;
  }
  ++row.Errors;
  SetText(r, kErrors, QString::number(row.Errors));
}

void TLineOverview::ShowResponses() {
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    TRow& row = rows_[static_cast<std::size_t>(r)];
    if (!row.ResponseDue) continue;
    row.ResponseDue = false;
    // Microseconds become milliseconds with one decimal, with a point whatever the user's locale:
    // 12345 is shown as 12.3.
    SetText(r, kResponse, QLocale::c().toString(row.ResponseUs / 1000.0, 'f', 1));
  }
}

void TLineOverview::PaintRow(int row) {
  const TRow& shown = rows_[static_cast<std::size_t>(row)];
  const QBrush fresh = palette().brush(QPalette::Active, QPalette::Text);
  const QBrush stale = palette().brush(QPalette::Disabled, QPalette::Text);
  const bool online = shown.State == TMeterState::Online;
  for (int c = 0; c < kColumns; ++c) {
    // Turns a column back into its parameter number: kParam3 gives 3, tested by bit 8. The other
    // columns follow the meter's state alone.
    const bool silent = c >= kParam1 && c <= kParam3 && (shown.Silent & ParamBit(c - kParam1 + 1)) != 0;
    Table->item(row, c)->setForeground(online && !silent ? fresh : stale);
  }
}

void TLineOverview::ShowButtons() {
  // Stays enabled during a run: pressing it then starts over with the failures at zero.
  PollButton->setEnabled(!rows_.empty());
  StopButton->setEnabled(Polling());
  RemoveButton->setEnabled(!rows_.empty());
}

}  // namespace orlenta
