#pragma once
// The dialog in which the port component asks for a device when its COM number is 0.

#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

#include "link/PortTable.h"

class QLineEdit;
class QTreeWidget;

namespace orlenta {

struct TPortChoice {
  QString Device;       // full path on Linux, COMn on Windows
  QString Description;  // maker and product as the system reports them
  int Number;           // the COM number that opens it, 0 when none does yet
};

// Every serial device the system has, with the COM number each is mapped to.
std::vector<TPortChoice> ListPorts(const TPortTable& table);

class TPortPrompt : public QDialog {
  Q_OBJECT

 public:
  TPortPrompt(const TPortTable& table, QWidget* parent = nullptr);
  // The device in the path field when the dialog was closed (or now, while it is open).
  QString ChosenDevice() const;
  QTreeWidget* List() const { return list_; }
  QLineEdit* PathField() const { return path_; }

 public slots:
  void done(int result) override;

 private:
  QString chosen_;
  bool closed_ = false;
  QTreeWidget* list_;
  QLineEdit* path_;
};

// Shows the dialog modally; nullopt when the user cancels.
std::optional<QString> ShowPortPrompt(const TPortTable& table);

}  // namespace orlenta
