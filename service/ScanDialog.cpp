#include "service/ScanDialog.h"

#include <QHeaderView>
#include <algorithm>
#include <chrono>

#include "controls/Fonts.h"
#include "service/ServiceErrors.h"
#include "service/ServiceLine.h"

namespace orlenta {
namespace {

QTableWidgetItem* Cell(long long value) { return new QTableWidgetItem(QString::number(value)); }

}  // namespace

TScanDialog::TScanDialog(TDeviceLink& link, const std::vector<int>& speeds, QWidget* parent)
    : QDialog(parent), link_(link), line_baud_(link.ComPort.Baud()), speeds_(speeds) {
  // The window's font, set before the controls are made, as the port dialog does.
  setFont(UiFont(11));
  setupUi(this);
  if (std::find(speeds_.begin(), speeds_.end(), line_baud_) == speeds_.end()) speeds_.push_back(line_baud_);
  for (int speed : speeds_) {
    auto* box = new QCheckBox(QString::number(speed), SpeedsBox);
    box->setObjectName(QStringLiteral("Speed%1").arg(speed));
    box->setChecked(speed == line_baud_);
    SpeedsLayout->addWidget(box);
    speed_boxes_.push_back(box);
    connect(box, &QCheckBox::toggled, this, [this] { DeriveTimeout(); });
  }
  SpeedsLayout->addStretch();
  DeriveTimeout();
  ProgressBar->setRange(0, 1);
  // Each column as wide as what it shows, however many answers come.
  AnswersTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

  connect(StartButton, &QPushButton::clicked, this, [this] { StartButtonClick(); });
  connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(AnswersTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { Choose(row); });
}

std::vector<int> TScanDialog::TickedSpeeds() const {
  std::vector<int> ticked;
  for (std::size_t i = 0; i < speeds_.size(); ++i)
    if (speed_boxes_[i]->isChecked()) ticked.push_back(speeds_[i]);
  return ticked;
}

void TScanDialog::DeriveTimeout() {
  const std::vector<int> ticked = TickedSpeeds();
  if (ticked.empty()) return;
  TimeoutEdit->setValue(static_cast<int>(ScanTimeout(*std::min_element(ticked.begin(), ticked.end())).count()));
}

void TScanDialog::StartButtonClick() {
  if (running_) return;
  const TScanPlan plan{FromEdit->value(), ToEdit->value(), TickedSpeeds(),
                       std::chrono::milliseconds(TimeoutEdit->value())};
  if (plan.From > plan.To) return ShowError(QStringLiteral("Неверно задан диапазон адресов"));
  if (plan.Bauds.empty()) return ShowError(QStringLiteral("Не выбрана скорость"));
  answers_.clear();
  AnswersTable->setRowCount(0);
  SetRunning(true);
  RunService([&] { Scan(plan); });
  SetRunning(false);
  TimeLeftLabel->setText(QStringLiteral("%1: %2")
                             .arg(stop_ ? QStringLiteral("Остановлено, найдено") : QStringLiteral("Найдено"))
                             .arg(answers_.size()));

  // What was asked for while the scan ran.
  if (pending_row_) Choose(*std::exchange(pending_row_, std::nullopt));
  if (pending_close_) QDialog::done(*std::exchange(pending_close_, std::nullopt));
}

void TScanDialog::Scan(const TScanPlan& plan) {
  const long long total = plan.Addresses();
  ProgressBar->setRange(0, static_cast<int>(total));
  ProgressBar->setValue(0);
  // The pace is the line's, on its clock: a test's clock passes as the test lets it.
  const TClock& clock = link_.Clock();
  const TSteadyTime started = clock.Now();
  const TScanHooks hooks{[this] { return stop_; },
                         [&](long long done, int, const std::optional<TScanAnswer>& answer) {
                           if (answer) AddAnswer(*answer);
                           const auto elapsed =
                               std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - started);
                           ShowProgress(done, total, elapsed.count());
                         }};
  try {
    TServiceLine line(link_, 0);
    ScanLine(line, plan, hooks);
  } catch (...) {
    link_.ComPort.SetBaud(line_baud_);
    throw;
  }
  link_.ComPort.SetBaud(line_baud_);
}

void TScanDialog::SetRunning(bool running) {
  running_ = running;
  if (running) stop_ = false;
  StartButton->setEnabled(!running);
  StopButton->setEnabled(running);
  for (QWidget* w : std::initializer_list<QWidget*>{FromEdit, ToEdit, SpeedsBox, TimeoutEdit}) w->setEnabled(!running);
}

void TScanDialog::AddAnswer(const TScanAnswer& answer) {
  answers_.push_back(answer);
  const int row = AnswersTable->rowCount();
  AnswersTable->insertRow(row);
  AnswersTable->setItem(row, 0, Cell(answer.Address));
  AnswersTable->setItem(row, 1, Cell(answer.Baud));
  AnswersTable->setItem(row, 2, Cell(answer.Serial.Serial));
  AnswersTable->setItem(row, 3, Cell(answer.Serial.Year));
  AnswersTable->setItem(row, 4, Cell(answer.Serial.ParamCount));
}

void TScanDialog::ShowProgress(long long done, long long total, qint64 elapsed_ms) {
  ProgressBar->setValue(static_cast<int>(done));
  TimeLeftLabel->setText(QStringLiteral("Осталось %1 с").arg(ScanSecondsLeft(elapsed_ms, done, total)));
}

void TScanDialog::StopButtonClick() { stop_ = true; }

void TScanDialog::Choose(int row) {
  if (row < 0 || row >= static_cast<int>(answers_.size())) return;
  if (running_) {
    pending_row_ = row;
    stop_ = true;
    return;
  }
  choice_ = answers_[static_cast<std::size_t>(row)];
  emit Chosen(choice_->Address, choice_->Baud);
  accept();
}

void TScanDialog::done(int result) {
  if (running_) {
    pending_close_ = result;
    stop_ = true;
    return;
  }
  QDialog::done(result);
}

}  // namespace orlenta
