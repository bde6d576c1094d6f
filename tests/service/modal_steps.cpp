#include "tests/service/modal_steps.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QProgressDialog>

namespace orlenta::testing {
namespace {

constexpr qint64 kLeftOpenMs = 10000;

}  // namespace

ModalSteps::ModalSteps() {
  idle_.start();
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
}

void ModalSteps::Poll() {
  if (acting_) return;
  if (!steps_.empty()) {
    acting_ = true;
    if (steps_.front()()) {
      steps_.pop_front();
      idle_.restart();
    }
    acting_ = false;
    return;
  }
  // Boxes and progress come and go by themselves; a dialog waits for someone.
  QWidget* modal = QApplication::activeModalWidget();
  auto* dialog = qobject_cast<QDialog*>(modal);
  if (!dialog || qobject_cast<QMessageBox*>(modal) || qobject_cast<QProgressDialog*>(modal)) return;
  if (idle_.elapsed() < kLeftOpenMs) return;
  ADD_FAILURE() << "a " << dialog->metaObject()->className() << " was left open";
  dialog->reject();
  idle_.restart();
}

}  // namespace orlenta::testing
