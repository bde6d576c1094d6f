#pragma once
// The application object: an error that escapes an event handler ends up in the
// standard error box instead of ending the program.

#include <QApplication>

namespace orlenta {

class TApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace orlenta
