/*
 * Shows a modal error box and turns the pressed button into a yes or no.
 */
#include "app/SettingsBox.h"

#include <QMessageBox>

#include "ui/Support.h"

namespace orlenta {

bool AskRetrySettingsSave(const QString& error, QWidget* parent) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kAppTitle), StandardErrorText(error),
                  QMessageBox::Retry | QMessageBox::Close, parent);
  box.setInformativeText(QStringLiteral("Настройки не сохранены. Повторить запись или закрыть без сохранения?"));
  // Escape counts as Close, so only Retry asks for another attempt.
  return box.exec() == QMessageBox::Retry;
}

}  // namespace orlenta
