#include "tests/support/box_watcher.h"

#include <QAbstractButton>
#include <QApplication>

namespace orlenta::testing {

BoxWatcher::BoxWatcher(int hold_ms) : hold_ms_(hold_ms) {
  clock_.start();
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
}

void BoxWatcher::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box) return;
  if (box != current_) {
    current_ = box;
    open_for_.start();
    seen_.push_back({box->windowTitle(), box->text(), box->icon(), clock_.elapsed()});
    if (on_box_) on_box_(seen_.back());
  }
  if (open_for_.elapsed() < hold_ms_) return;
  if (QAbstractButton* button = box->button(answer_)) {
    button->click();
  } else {
    box->done(QMessageBox::Ok);
  }
}

}  // namespace orlenta::testing
