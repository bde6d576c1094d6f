#include "controls/Digit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <cmath>
#include <memory>

#include "controls/CharacterTable.h"
#include "controls/DigitPaintBatch.h"
#include "controls/SegmentGeometry.h"

namespace orlenta {
namespace {

const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);

QPolygon SegmentPolygon(const TSegmentPixels& segment) {
  QPolygon polygon;
  for (const TPixel& vertex : segment) polygon << QPoint(vertex.x, vertex.y);
  return polygon;
}

// Where a segment drawn with a pen that reaches this far can put ink.
QRect InkBounds(const QPolygon& polygon, int reach) {
  return polygon.boundingRect().adjusted(-reach, -reach, reach, reach);
}

}  // namespace

TDigit::TDigit(QWidget* parent)
    : QWidget(parent),
      on_pen_(std::make_unique<TDigitPen>(Qt::black)),
      off_pen_(std::make_unique<TDigitPen>(kGrey)),
      on_brush_(std::make_unique<TDigitBrush>(kGrey)),
      off_brush_(std::make_unique<TDigitBrush>(kSilver)) {
  // No background of its own: the panel's colour is what shows between the segments.
  setAutoFillBackground(false);
  // Handlers want moves without a button held too.
  setMouseTracking(true);
  resize(18, 30);
  ConnectHeldTools();
}

TDigit::~TDigit() {
  // A given pen may be a child of this widget and die after our members: it must not
  // call back into a digit that is half gone.
  for (TDigitTool* tool : HeldTools()) disconnect(tool, nullptr, this, nullptr);
}

void TDigit::SetBars(TBars bars) {
  if (bars == bars_) return;
  const TBars before = bars_;
  bars_ = bars;
  value_ = 0;
  Repaint(ChangedArea(before));
}

void TDigit::SetValue(char value) {
  if (value == value_) return;
  const TBars before = bars_;
  value_ = value;
  if (const std::optional<TBars> bars = BarsOfCharacter(value)) {
    bars_ = *bars;
  } else {
    // Code 0 says the segments no longer match a character, so that the earlier
    // character written again is drawn afresh from the table.
    value_ = 0;
  }
  if (dp_) bars_ = bars_.With(brPoint);
  Repaint(ChangedArea(before));
}

void TDigit::SetShift(int shift) {
  if (shift == shift_) return;
  shift_ = shift;
  Repaint();
}

void TDigit::SetOnPen(TDigitPen* pen) { Hold(on_pen_, pen); }
void TDigit::SetOffPen(TDigitPen* pen) { Hold(off_pen_, pen); }
void TDigit::SetOnBrush(TDigitBrush* brush) { Hold(on_brush_, brush); }
void TDigit::SetOffBrush(TDigitBrush* brush) { Hold(off_brush_, brush); }

template <typename Tool>
void TDigit::Hold(TToolSlot<Tool>& slot, Tool* tool) {
  Tool* released = slot.Get();
  if (!slot.Set(tool)) return;
  // The released object may still be held by another property: connect afresh.
  disconnect(released, nullptr, this, nullptr);
  ConnectHeldTools();
  Repaint();
}

std::array<TDigitTool*, 4> TDigit::HeldTools() const {
  return {on_pen_.Get(), off_pen_.Get(), on_brush_.Get(), off_brush_.Get()};
}

template <typename Tool>
void TDigit::ConnectHeldTool(const TToolSlot<Tool>& slot) {
  Tool* tool = slot.Get();
  connect(tool, &TDigitTool::Changed, this, &TDigit::ToolChanged, Qt::UniqueConnection);
  // Our own objects die with us; only a given one can go first.
  if (!slot.HoldsOwn()) {
    connect(tool, &QObject::destroyed, this, &TDigit::GivenToolDestroyed, Qt::UniqueConnection);
  }
}

void TDigit::ConnectHeldTools() {
  ConnectHeldTool(on_pen_);
  ConnectHeldTool(off_pen_);
  ConnectHeldTool(on_brush_);
  ConnectHeldTool(off_brush_);
}

void TDigit::ToolChanged() { Repaint(); }

void TDigit::GivenToolDestroyed() {
  // The property has already let go of it and holds our own object again.
  ConnectHeldTools();
  Repaint();
}

void TDigit::Repaint() { Repaint(rect()); }

void TDigit::Repaint(const QRegion& area) {
  if (!TDigitPaintBatch::Note(this, area)) repaint(area);
}

int TDigit::PenReach(const QPen& pen) { return static_cast<int>(std::ceil(pen.widthF() / 2)) + 2; }

QRegion TDigit::ChangedArea(TBars before) const {
  // Every segment is drawn, lit or not, so a new segment set changes pixels only within
  // the outlines and pens of the segments that went on or off; the rest is as it was.
  // A reading's new value mostly changes a few bars of a few digits, so the neighbours'
  // overlapping edges and the unit label beside the last digit are seldom touched.
  // When no segment changed (a character outside the table, the same bars written
  // anew) every segment is drawn again, as a repaint is still due.
  const std::uint8_t changed = before.Byte() ^ bars_.Byte();
  const int reach = std::max(PenReach(OnPen()->Pen()), PenReach(OffPen()->Pen()));
  const TDigitPixels pixels = DigitPixels(width(), height(), shift_);
  QRegion area;
  for (int bar = 0; bar < kBarCount; ++bar) {
    if (changed != 0 && !TBars(changed).Contains(static_cast<TBar>(bar))) continue;
    area += InkBounds(SegmentPolygon(pixels[bar]), reach) & rect();
  }
  return area;
}

void TDigit::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const TDigitPixels pixels = DigitPixels(width(), height(), shift_);
  for (int bar = 0; bar < kBarCount; ++bar) {
    const bool lit = bars_.Contains(static_cast<TBar>(bar));
    const QPen& pen = lit ? OnPen()->Pen() : OffPen()->Pen();
    const QPolygon polygon = SegmentPolygon(pixels[bar]);
    // A neighbour's repaint often asks for a strip at our edge only: a segment that
    // lies wholly outside what is asked for cannot change a pixel there.
    const int reach = PenReach(pen);
    if (!event->region().intersects(InkBounds(polygon, reach))) continue;
    painter.setPen(pen);
    painter.setBrush(lit ? OnBrush()->Brush() : OffBrush()->Brush());
    painter.drawPolygon(polygon);
  }
}

void TDigit::mouseMoveEvent(QMouseEvent* event) {
  // Taken here either way: a move over a digit is not the panel's business.
  event->accept();
  if (!on_mouse_move_) return;
  const QPoint at = event->position().toPoint();
  on_mouse_move_(this, TShiftState{event->modifiers(), event->buttons()}, at.x(), at.y());
}

}  // namespace orlenta
