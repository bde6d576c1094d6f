#include "service/ServiceProgress.h"

#include "service/ServiceErrors.h"

namespace orlenta {

TServiceProgress::TServiceProgress(const QString& label, QWidget* parent)
    : dialog_(label, QStringLiteral("Отмена"), 0, 1, parent) {
  dialog_.setWindowTitle(QString::fromLatin1(kAppTitle));
  dialog_.setWindowModality(Qt::ApplicationModal);
  dialog_.setMinimumDuration(0);
  dialog_.setValue(0);
  dialog_.show();
}

void TServiceProgress::Step(int done, int total) {
  if (dialog_.wasCanceled()) throw ECancelled{};
  dialog_.setMaximum(total);
  dialog_.setValue(done);
  // A modal box's setValue has handled the events that came meanwhile, "Отмена" too.
  if (dialog_.wasCanceled()) throw ECancelled{};
}

}  // namespace orlenta
