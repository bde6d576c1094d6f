#pragma once
// Answers the file dialog the code under test opens, as a user who types a file name
// and presses Enter.

#include <QString>
#include <QTimer>

namespace orlenta::testing {

class FileDialogAnswer {
 public:
  // The name is put in the dialog's name field whole, so that any folder can be named,
  // also one that does not exist.
  explicit FileDialogAnswer(QString file_name);
  bool Answered() const { return answered_; }

 private:
  void Poll();

  QString file_name_;
  QTimer timer_;
  bool answered_ = false;
};

}  // namespace orlenta::testing
