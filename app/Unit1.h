#pragma once
// The port settings dialog: a port and a speed, taken whenever the dialog closes.

#include <QComboBox>
#include <QDialog>
#include <QLabel>

namespace orlenta {

class TComPort;
struct TSettings;

class TForm1 : public QDialog {
  Q_OBJECT

 public:
  TForm1(TSettings& settings, TComPort& port, QWidget* parent = nullptr);

  // Takes the fields into the settings and applies them to the port. Throws on a speed
  // that is not a whole number, or when the port refuses; the dialog then stays open.
  void FormClose();
  // The entry of the port field that the text selects, or -1.
  int SelectedPort() const;

  QLabel* Label1;
  QComboBox* ComboBox1;
  QLabel* Label2;
  QComboBox* ComboBox2;

 public slots:
  void done(int result) override;

 private:
  TSettings& settings_;
  TComPort& port_;
};

}  // namespace orlenta
