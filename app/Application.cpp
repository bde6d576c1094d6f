/*
 * Catches what derives from std::exception around Qt's event dispatch and reports such an event as
 * not handled.
 */
#include "app/Application.h"

#include <exception>

#include "ui/Support.h"

namespace orlenta {

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowStandardError(QString::fromUtf8(e.what()));
  }
  return false;
}

}  // namespace orlenta
