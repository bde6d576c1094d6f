/*
 * Ties the readings cycle to the page. The base class is given callbacks that send a request, read
 * the pause and show a unit or a value; the button handler begins a cycle with Start and the timer
 * handler continues it with PauseOver. A query must be set before the first request, since
 * RequireQuery throws on null.
 */
#include "readings/Poller.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "protocol/convert.h"
#include "protocol/typeCMD.h"
#include "protocol/units.h"
#include "ui/Support.h"

namespace orlenta {

QString UnitLabelText(std::uint8_t unit) { return QString::fromStdString(UnitLabel(unit)); }

TReadingsPoller::TReadingsPoller(TControls controls, ClearRowFn clear_row, ShowValueFn show_value, QObject* parent)
    : QObject(parent),
      TReadingsCycle(
          [this](TCmd command, std::uint8_t param) {
            TQuery& query = RequireQuery(query_);
            // SetCommand empties the payload, so it has to come before AddByte, which then stores
            // param at Data[1]; the other way round param would be dropped.
            query.SetCommand(command);
            query.AddByte(param);
            query.Send();
          },
          [this] { return PauseMs(); },
          *controls.TimerRepeat,
          [this](std::uint8_t param, const TParamInfo& info) {
            // param must be 1 to 3: parameter 3 uses Labels[2].
            controls_.Labels[param - 1]->setText(UnitLabelText(info.Unit));
          },
          [show = std::move(show_value)](std::uint8_t param, std::uint8_t dp, std::uint8_t, double value) {
            show(param, dp, value);
          }),
      controls_(controls),
      clear_row_(std::move(clear_row)) {}

std::int32_t TReadingsPoller::PauseMs() const {
  const std::string text = controls_.Edit1->text().toStdString();
  const std::int32_t pause = StrToInt(text);
  if (pause < 0) throw NotAnInteger(text);
  return pause;
}

void TReadingsPoller::BitBtn1Click() {
  bool any = false;
  for (QCheckBox* box : controls_.CheckBoxes) any = any || box->isChecked();
  if (!any) {
    ShowError(QStringLiteral("Не выбран ни один параметр"));
    return;
  }
  for (std::uint8_t row = 1; row <= 3; ++row) clear_row_(row);
  // Slot 0 stays false, so that on is indexed by parameter number: the first box sets on[1].
  std::array<bool, 4> on{};
  for (std::size_t n = 1; n <= 3; ++n) on[n] = controls_.CheckBoxes[n - 1]->isChecked();
  Start(on);
}

void TReadingsPoller::TimerRepeatTimer() {
  // Only while no other request has been set up since the last value request.
  if (!query_ || query_->Code != kCommands[ReadValue].Code) {
    controls_.TimerRepeat->stop();
    return;
  }
  PauseOver();
}

}  // namespace orlenta
