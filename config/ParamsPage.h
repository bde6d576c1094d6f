#pragma once
// The "Параметры" page: every setting of the device, each group with its read and
// write buttons, and the readers that fill the fields from the replies.

#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>
#include <cstdint>

namespace orlenta {

class TQuery;

class TParamsPage : public QWidget {
  Q_OBJECT

 public:
  // The buttons send through the one query object, which start-up creates.
  TParamsPage(const QIcon& read_icon, const QIcon& write_icon, QWidget* parent = nullptr);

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

  // Reply readers: the reply is in RxFrame.
  void AddressReply();
  void BrightnessReply();
  void ParamInfoReply();
  void InfoTextReply();
  void SerialReply();
  void MinSetpointReply();
  void MaxSetpointReply();
  void OutputLevelReply();

  QGroupBox* GroupBox1;
  QGroupBox* GroupBox4;
  QGroupBox* GroupBox7;
  QGroupBox* GroupBox5;
  QGroupBox* GroupBox3;
  QGroupBox* GroupBox8;
  QGroupBox* GroupBox6;

  QLineEdit* Edit2;
  QLineEdit* Edit8;
  QLineEdit* Edit7;
  QComboBox* ei1;
  QLineEdit* Edit12;
  QLineEdit* Edit11;
  QSlider* TrackBar1;
  QLineEdit* Edit3;
  QLineEdit* Edit4;
  QLineEdit* Edit5;
  QComboBox* ComboBox1;
  QLineEdit* Edit9;

  QPushButton* BitBtn3;
  QPushButton* BitBtn4;
  QPushButton* BitBtn7;
  QPushButton* BitBtn8;
  QPushButton* BitBtn13;
  QPushButton* BitBtn14;
  QPushButton* BitBtn15;
  QPushButton* BitBtn16;
  QPushButton* BitBtn9;
  QPushButton* BitBtn10;
  QPushButton* BitBtn5;
  QPushButton* BitBtn17;
  QPushButton* BitBtn18;
  QPushButton* BitBtn11;
  QPushButton* BitBtn12;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TQuery& Query() const;
  // A read button: the command alone.
  void SendRead(std::uint8_t command);
  // A write of one byte taken from a field: command first, then the number.
  void SendFieldByte(std::uint8_t command, const QLineEdit* field);
  // Edit7KeyPress: digits, the point and backspace only.
  bool Edit7KeyPress(QEvent* e);

  QPushButton* AddButton(QGroupBox* group, int left, int top, const QIcon& icon, void (TParamsPage::*handler)());

  // The decimal-point code of the characteristics, set and used within one step.
  std::uint8_t dp_ = 0;
};

}  // namespace orlenta
