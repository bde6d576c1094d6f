#pragma once
// The "Параметры" page: every setting of the device, each group with its read and
// write buttons, and the readers that fill the fields from the replies. The controls
// and their places are in ParamsPage.ui; they are this page's public members, by
// their designer names, as the window and the tests reach them.

#include <QIcon>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "link/ReplyDispatch.h"
#include "protocol/frame.h"

// The page's controls, made by uic from config/ParamsPage.ui.
#include "ui_ParamsPage.h"

namespace orlenta {

class TParamsPage : public QWidget, public Ui::TParamsPage {
  Q_OBJECT

 public:
  // The buttons send through the window's query object, which start-up gives.
  explicit TParamsPage(QWidget* parent = nullptr);
  // The pictures of the read and the write buttons, which the window draws.
  void SetButtonIcons(const QIcon& read_icon, const QIcon& write_icon);

  // Button handlers.
  void BitBtn3Click();   // read the address
  void BitBtn4Click();   // write the address
  void BitBtn7Click();   // read the characteristics of a parameter
  void BitBtn8Click();   // write them
  void BitBtn13Click();  // read the lower setpoint
  void BitBtn14Click();  // write it
  void BitBtn15Click();  // read the upper setpoint
  void BitBtn16Click();  // write it
  void BitBtn9Click();   // read the brightness
  void BitBtn10Click();  // write it
  void BitBtn5Click();   // read serial number, year and number of parameters
  void BitBtn17Click();  // read the output level
  void BitBtn18Click();  // write it
  void BitBtn11Click();  // read the free text
  void BitBtn12Click();  // write it

  // The query the buttons send through, given at start-up.
  void SetQuery(TQuery* query) { query_ = query; }
  // Called as any of the page's read or write buttons is pressed, before its request:
  // another user of the line stops talking first.
  std::function<void()> BeforeExchange;

  // Reply readers, each handed the whole reply.
  void AddressReply(TReplyBytes reply);
  void BrightnessReply(TReplyBytes reply);
  void ParamInfoReply(TReplyBytes reply);
  void InfoTextReply(TReplyBytes reply);
  void SerialReply(TReplyBytes reply);
  void MinSetpointReply(TReplyBytes reply);
  void MaxSetpointReply(TReplyBytes reply);
  void OutputLevelReply(TReplyBytes reply);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TQuery& Query() const;
  // A read button: the command alone.
  void SendRead(std::uint8_t command);
  // A write of one byte taken from a field: command first, then the number.
  void SendFieldByte(std::uint8_t command, const QLineEdit* field);
  // A write whose data are built in protocol/payload.h.
  void SendPayload(std::uint8_t command, const TBytes& payload);
  // Edit7KeyPress: typed characters are digits, the point and backspace only; shortcuts
  // pass.
  bool Edit7KeyPress(QEvent* e);

  // The decimal-point code of the characteristics, set and used within one step.
  std::uint8_t dp_ = 0;
  TQuery* query_ = nullptr;
};

}  // namespace orlenta
