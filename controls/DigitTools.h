#pragma once
// The pens and brushes a digit paints with. They are objects of their own, rather than
// plain QPen and QBrush values, so that a colour set on them later (the readings page sets
// its colours after the digits exist) reaches the digits that hold them at once.

#include <QBrush>
#include <QColor>
#include <QObject>
#include <QPen>

namespace orlenta {

class TDigitTool : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  // After every change of an attribute; a write of the value already held is no change.
  void Changed();
};

// A solid pen one pixel wide unless told otherwise.
class TDigitPen : public TDigitTool {
  Q_OBJECT

 public:
  explicit TDigitPen(const QColor& color, QObject* parent = nullptr);

  QColor Color() const { return pen_.color(); }
  void SetColor(const QColor& color);

  const QPen& Pen() const { return pen_; }

 private:
  QPen pen_;
};

// A solid brush.
class TDigitBrush : public TDigitTool {
  Q_OBJECT

 public:
  explicit TDigitBrush(const QColor& color, QObject* parent = nullptr);

  QColor Color() const { return brush_.color(); }
  void SetColor(const QColor& color);

  const QBrush& Brush() const { return brush_; }

 private:
  QBrush brush_;
};

}  // namespace orlenta
