#pragma once
// One character as a seven-segment digit with a decimal point: the big digits of the
// readings page. Lit and unlit segments have their own pens and brushes, so that an
// unlit segment stays faintly visible as on the meter's own display.

#include <QRegion>
#include <QWidget>
#include <array>
#include <functional>
#include <utility>

#include "controls/Bars.h"
#include "controls/DigitTools.h"
#include "controls/ToolSlot.h"

namespace orlenta {

class TDigit;

// Mouse buttons and modifier keys held while the pointer moved.
struct TShiftState {
  Qt::KeyboardModifiers Keys;
  Qt::MouseButtons Buttons;
};

using TMouseMoveEvent = std::function<void(TDigit* sender, TShiftState shift, int x, int y)>;

// Paints nothing but its segments: the parent shows between and around them. Every
// write that changes what is drawn repaints at once (inside a TDigitPaintBatch, when
// the batch closes), and a write that changes nothing repaints nothing, so that a row
// of digits rewritten with the same reading does not flicker.
class TDigit : public QWidget {
  Q_OBJECT

 public:
  explicit TDigit(QWidget* parent = nullptr);
  ~TDigit() override;

  // The segments lit. Written, they are taken as they are, the point included, and
  // `Value` becomes character code 0.
  TBars Bars() const { return bars_; }
  void SetBars(TBars bars);

  // The pens and brushes are the digit's own unless others are given; null gives the
  // digit's own back. A given object must live as long as it is held, or be destroyed
  // (the digit then returns to its own).
  TDigitPen* OnPen() const { return on_pen_.Get(); }
  void SetOnPen(TDigitPen* pen);
  TDigitPen* OffPen() const { return off_pen_.Get(); }
  void SetOffPen(TDigitPen* pen);
  TDigitBrush* OnBrush() const { return on_brush_.Get(); }
  void SetOnBrush(TDigitBrush* brush);
  TDigitBrush* OffBrush() const { return off_brush_.Get(); }
  void SetOffBrush(TDigitBrush* brush);

  // The last character written, or code 0 when the segments did not come from the
  // character table. A character outside the table keeps the segments lit.
  char Value() const { return value_; }
  void SetValue(char value);

  // Pixels the top edge leans to the right; negative leans it to the left.
  int Shift() const { return shift_; }
  void SetShift(int shift);

  // Only remembered: the point follows it at the next write of a new `Value`.
  bool dp() const { return dp_; }
  void SetDp(bool on) { dp_ = on; }

  const TMouseMoveEvent& OnMouseMove() const { return on_mouse_move_; }
  void SetOnMouseMove(TMouseMoveEvent handler) { on_mouse_move_ = std::move(handler); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  template <typename Tool>
  void Hold(TToolSlot<Tool>& slot, Tool* tool);
  std::array<TDigitTool*, 4> HeldTools() const;
  void ConnectHeldTools();
  template <typename Tool>
  void ConnectHeldTool(const TToolSlot<Tool>& slot);
  void ToolChanged();
  // At once, or when the paint batch open around the write closes.
  void Repaint();
  void Repaint(const QRegion& area);
  // Where the segment set, changed from `before`, can have changed a pixel: the
  // segments that went on or off, with their pens, within the control.
  QRegion ChangedArea(TBars before) const;
  static int PenReach(const QPen& pen);
  void GivenToolDestroyed();

  TBars bars_;
  TToolSlot<TDigitPen> on_pen_;
  TToolSlot<TDigitPen> off_pen_;
  TToolSlot<TDigitBrush> on_brush_;
  TToolSlot<TDigitBrush> off_brush_;
  char value_ = 0;
  int shift_ = 2;
  bool dp_ = false;
  TMouseMoveEvent on_mouse_move_;
};

}  // namespace orlenta
