#pragma once
// Acts on the modal dialogs a call opens, one after the other: each step waits until a
// modal widget of its type is active, then acts on it. A step may run for long (a
// click that runs a whole scan in nested event loops); no other step starts meanwhile.
// A dialog still open long after the last step is a test gone wrong: it is closed
// with a failure, so that the call returns instead of hanging.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

namespace orlenta::testing {

class ModalSteps {
 public:
  ModalSteps();

  template <typename T>
  ModalSteps& Then(std::function<void(T&)> act) {
    steps_.push_back([act = std::move(act)] {
      auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
      if (!widget) return false;
      act(*widget);
      return true;
    });
    return *this;
  }

  // Steps not taken yet.
  std::size_t Left() const { return steps_.size(); }

 private:
  void Poll();

  QTimer timer_;
  QElapsedTimer idle_;
  bool acting_ = false;
  std::deque<std::function<bool()>> steps_;
};

}  // namespace orlenta::testing
