#pragma once
// The port settings dialog: a port and a speed, taken whenever the dialog closes. The
// controls and their places are in Unit1.ui; they are the dialog's public members, by
// their designer names.

#include <QDialog>
#include <functional>

#include "app/PortSettings.h"

// The dialog's controls, made by uic from app/Unit1.ui.
#include "ui_Unit1.h"

namespace orlenta {

class TForm1 : public QDialog, public Ui::TForm1 {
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

 public slots:
  void done(int result) override;

 private:
  ApplyFn apply_;
  TPortSettings chosen_;
};

}  // namespace orlenta
