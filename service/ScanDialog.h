#pragma once
// "Поиск приборов": every address of a range asked at each ticked speed, the answers
// listed as they come; a double click on one chooses it. The controls and their places
// are in ScanDialog.ui; they are the dialog's public members, by their designer names.

#include <QCheckBox>
#include <QDialog>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/Scan.h"
#include "link/DeviceLink.h"

// The dialog's controls, made by uic from service/ScanDialog.ui.
#include "ui_ScanDialog.h"

namespace orlenta {

class TScanDialog : public QDialog, public Ui::TScanDialog {
  Q_OBJECT

 public:
  // One tick box per speed of the port dialog; the line's speed now is ticked (and
  // added when the list lacks it), and the line is set back to it after each scan.
  TScanDialog(TDeviceLink& link, const std::vector<int>& speeds, QWidget* parent = nullptr);

  const std::vector<QCheckBox*>& SpeedBoxes() const { return speed_boxes_; }
  const std::vector<TScanAnswer>& Answers() const { return answers_; }
  bool Running() const { return running_; }
  // The answer chosen by a double click; the dialog was accepted with it.
  const std::optional<TScanAnswer>& Choice() const { return choice_; }

  // "Начать": runs the scan to its end, or until "Остановить".
  void StartButtonClick();
  // "Остановить": no address is asked after the one on the line.
  void StopButtonClick();
  // A double click on an answer; during a scan it stops it first.
  void Choose(int row);

 signals:
  void Chosen(std::uint16_t address, int baud);

 public slots:
  // Closing during a scan stops it first; the dialog closes once it has stopped.
  void done(int result) override;

 private:
  std::vector<int> TickedSpeeds() const;
  // The time-out of the slowest ticked speed.
  void DeriveTimeout();
  void Scan(const TScanPlan& plan);
  void SetRunning(bool running);
  void AddAnswer(const TScanAnswer& answer);
  void ShowProgress(long long done, long long total, qint64 elapsed_ms);

  TDeviceLink& link_;
  int line_baud_;
  std::vector<int> speeds_;
  std::vector<QCheckBox*> speed_boxes_;
  std::vector<TScanAnswer> answers_;
  std::optional<TScanAnswer> choice_;
  bool running_ = false;
  bool stop_ = false;
  std::optional<int> pending_row_;
  std::optional<int> pending_close_;
};

}  // namespace orlenta
