#pragma once
// The readings cycle: the characteristics of every ticked parameter once, then their
// values in turn with a pause after each, until something stops it.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "link/FineTimer.h"
#include "link/ReplyDispatch.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace orlenta {

struct TParamInfo {
  std::uint8_t Dp = 0;
  std::uint8_t Unit = 0;
};

// The unit label for a code (readings/UnitNames.h).
QString UnitLabelText(std::uint8_t unit);

class TReadingsPoller : public QObject {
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
  bool NextParam();
  void ParamInfoReply(TReplyBytes reply);
  void ValueReply(TReplyBytes reply);
  void TimerRepeatTimer();
  // Traffic stopped, a reply missing or damaged: the cycle stands still.
  void Stop() { Mode = kModeIdle; }

  std::uint8_t Mode = kModeIdle;
  std::array<bool, 4> ParamOn{};  // numbered from 1
  std::uint8_t CurParam = 0;
  std::array<TParamInfo, 4> ParamInfos{};  // numbered from 1

 private:
  void Request(std::uint8_t command);

  TControls controls_;
  TQuery* query_ = nullptr;
  ClearRowFn clear_row_;
  ShowValueFn show_value_;
};

}  // namespace orlenta
