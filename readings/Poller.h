#pragma once
// The readings cycle behind the page: the page's check boxes choose the parameters, its
// pause field gives the pause, read for every value, and its labels show the units. The
// cycle itself (device/ReadingsCycle) sends through the window's query object and is
// handed each reply by the window's routes.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "device/ReadingsCycle.h"
#include "link/FineTimer.h"
#include "link/ReplyDispatch.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace orlenta {

// The unit label for a code (protocol/units.h).
QString UnitLabelText(std::uint8_t unit);

class TReadingsPoller : public QObject, public TReadingsCycle {
  Q_OBJECT

 public:
  struct TControls {
    std::array<QCheckBox*, 3> CheckBoxes;  // "Пар.1" to "Пар.3"
    QLineEdit* Edit1;                      // the pause in milliseconds
    std::array<QLabel*, 3> Labels;         // unit labels of rows 1 to 3
    TFineTimer* TimerRepeat;
  };
  using ClearRowFn = std::function<void(std::uint8_t row)>;
  using ShowValueFn = std::function<void(std::uint8_t row, std::uint8_t dp, double value)>;

  TReadingsPoller(TControls controls, ClearRowFn clear_row, ShowValueFn show_value, QObject* parent = nullptr);

  // The query the cycle sends through, given at start-up.
  void SetQuery(TQuery* query) { query_ = query; }

  void BitBtn1Click();
  // The pause after each value, as typed into the page; throws for one that is no
  // whole number of milliseconds.
  std::int32_t PauseMs() const;
  void TimerRepeatTimer();

 private:
  TControls controls_;
  TQuery* query_ = nullptr;
  ClearRowFn clear_row_;
};

}  // namespace orlenta
