#include "readings/Poller.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <exception>
#include <stdexcept>

#include "ui/Support.h"
#include "link/convert.h"
#include "link/reply.h"
#include "link/typeCMD.h"
#include "readings/UnitNames.h"

namespace orlenta {

QString UnitLabelText(std::uint8_t unit) { return QString::fromStdString(UnitLabel(unit)); }

TReadingsPoller::TReadingsPoller(TControls controls, ClearRowFn clear_row, ShowValueFn show_value, QObject* parent)
    : QObject(parent), controls_(controls), clear_row_(std::move(clear_row)), show_value_(std::move(show_value)) {}

void TReadingsPoller::Request(std::uint8_t command) {
  TQuery& query = RequireQuery(query_);
  // A request that cannot go out (the port will not open) leaves the cycle stopped.
  try {
    query.SetCommand(command);
    query.AddByte(CurParam);
    query.Send();
  } catch (...) {
    Stop();
    throw;
  }
}

void TReadingsPoller::BitBtn1Click() {
  bool any = false;
  for (QCheckBox* box : controls_.CheckBoxes) any = any || box->isChecked();
  if (!any) {
    ShowError(QStringLiteral("Не выбран ни один параметр"));
    return;
  }
  for (std::uint8_t row = 1; row <= 3; ++row) clear_row_(row);
  Mode = kModeReadingInfo;
  for (std::size_t n = 1; n <= 3; ++n) ParamOn[n] = controls_.CheckBoxes[n - 1]->isChecked();
  CurParam = ParamOn[1] ? 1 : ParamOn[2] ? 2 : 3;
  Request(ReadParamInfo);
}

bool TReadingsPoller::NextParam() {
  do {
    ++CurParam;
  } while (CurParam < 4 && !ParamOn[CurParam]);
  if (CurParam < 4) return false;
  CurParam = 0;
  NextParam();
  return true;
}

void TReadingsPoller::ParamInfoReply(TReplyBytes reply) {
  const TParamInfoReply info = ReplyParamInfo(reply.data());
  ParamInfos[CurParam] = {info.Dp, info.Unit};
  controls_.Labels[CurParam - 1]->setText(UnitLabelText(info.Unit));
  if (NextParam()) {
    Mode = kModePolling;
    CurParam = 0;
    NextParam();
    Request(ReadValue);
  } else {
    Request(ReadParamInfo);
  }
}

void TReadingsPoller::ValueReply(TReplyBytes reply) {
  const std::uint8_t row = CurParam;
  const double value = ReplyNumber(reply.data());
  // The pause is read anew for every value. The line gets its next task before the
  // value is drawn: the pause starts now, or, with no pause at all, the next request
  // goes out now, so that drawing the row overlaps the line's work instead of
  // holding it up. A pause that is no number, or negative, and a request that cannot
  // go out still let the value be shown before the error stops the cycle.
  std::exception_ptr failed;
  try {
    const std::string text = controls_.Edit1->text().toStdString();
    const std::int32_t pause = StrToInt(text);
    if (pause < 0) throw NotAnInteger(text);
    controls_.TimerRepeat->setInterval(pause);
    if (pause == 0)
      TimerRepeatTimer();
    else
      controls_.TimerRepeat->start();
  } catch (...) {
    failed = std::current_exception();
  }
  show_value_(row, ParamInfos[row].Dp, value);
  if (failed) {
    Stop();
    std::rethrow_exception(failed);
  }
}

void TReadingsPoller::TimerRepeatTimer() {
  controls_.TimerRepeat->stop();
  // Only while no other request has been set up since the last value request.
  if (Mode != kModePolling || !query_ || query_->Code != kCommands[ReadValue].Code) return;
  NextParam();
  Request(ReadValue);
}

}  // namespace orlenta
