/*
 * Both boxes share one modal helper that returns only once the user closes the box.
 */
#include "ui/Support.h"

#include <QApplication>
#include <QMessageBox>

namespace orlenta {
namespace {

void ShowBox(const QString& caption, const QString& text) {
  // With no active window the parent is null and the box stands alone.
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace

void ShowError(const QString& text) { ShowBox(QStringLiteral("Ошибка"), text + QLatin1Char(' ')); }

QString StandardErrorText(const QString& message) {
  // "Timeout" gains a stop, "Timeout." stays, an empty message becomes "."
  if (message.endsWith(QLatin1Char('.'))) return message;
  return message + QLatin1Char('.');
}

void ShowStandardError(const QString& message) {
  ShowBox(QString::fromLatin1(kAppTitle), StandardErrorText(message));
}

}  // namespace orlenta
