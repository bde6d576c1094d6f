#pragma once
// The port settings dialog: a port and a speed, taken whenever the dialog closes.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <functional>

#include "app/PortSettings.h"

namespace orlenta {

class TForm1 : public QDialog {
  Q_OBJECT

 public:
  // Puts a choice on the port; throws when the port refuses it.
  using ApplyFn = std::function<void(const TPortSettings&)>;

  explicit TForm1(ApplyFn apply, QWidget* parent = nullptr);

  // The fields show these settings as text, "COM<n>" and the speed; the choice starts
  // from them.
  void Fill(const TPortSettings& settings);
  // The settings as the last close took them from the fields.
  TPortSettings Chosen() const { return chosen_; }

  // Takes the fields into the choice and applies it. Throws on a speed that is not a
  // whole number, or when the port refuses; the dialog then stays open.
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
  ApplyFn apply_;
  TPortSettings chosen_;
};

}  // namespace orlenta
