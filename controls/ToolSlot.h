#pragma once
// One pen or brush property of a digit. The digit owns one object of each kind for the
// whole of its life; another object may be given in its place, which its giver keeps
// alive. When a given object is destroyed, the property falls back to the digit's own,
// so that the digit never paints with a dangling pen.

#include <QPointer>
#include <memory>
#include <utility>

namespace orlenta {

template <typename Tool>
class TToolSlot {
 public:
  explicit TToolSlot(std::unique_ptr<Tool> own) : own_(std::move(own)) {}

  Tool* Get() const { return given_ ? given_.data() : own_.get(); }
  Tool* Own() const { return own_.get(); }
  bool HoldsOwn() const { return Get() == own_.get(); }

  // Null stands for the digit's own object. False when `tool` is already held.
  bool Set(Tool* tool) {
    Tool* next = tool ? tool : own_.get();
    if (next == Get()) return false;
    given_ = next == own_.get() ? nullptr : next;
    return true;
  }

 private:
  std::unique_ptr<Tool> own_;
  QPointer<Tool> given_;
};

}  // namespace orlenta
