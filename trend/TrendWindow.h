#pragma once
// "График показаний": the polled values as lines over time, a window of its own beside
// the main window. The values are kept by the program (records/TrendSeries.h); the window
// shows them at a pace of its own, never per value, so that drawing costs the polling
// nothing.

#include <QDateTimeAxis>
#include <QLineSeries>
#include <QTimer>
#include <QValueAxis>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

#include "records/TrendSeries.h"

// The window's controls, made by uic from trend/TrendWindow.ui.
#include "ui_TrendWindow.h"

namespace orlenta {

class TTrendWindow : public QWidget, public Ui::TTrendWindow {
  Q_OBJECT

 public:
  explicit TTrendWindow(TTrendSeries& series, QWidget* parent = nullptr);

  // Brings the lines and axes up to what the series hold, unless paused.
  void Refresh();

  // The chart's parts, for whoever needs to read what it shows; the line and the axis
  // of a parameter exist once it has been drawn with a value.
  QLineSeries* Line(std::uint8_t param) const;
  QValueAxis* ValueAxis(std::uint8_t param) const;
  QDateTimeAxis* TimeAxis() const { return time_axis_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  struct TRange {
    qint64 FromMs;
    qint64 ToMs;
  };
  struct TParamLine {
    QLineSeries* Line = nullptr;
    QValueAxis* Axis = nullptr;
  };

  void Draw();
  void DrawParam(std::uint8_t param, const TRange& range, int columns);
  TParamLine& LineOf(std::uint8_t param);
  qint64 SpanMs() const;
  // The right edge when the view follows the values: the newest one, or the moment of
  // the pause while paused.
  qint64 EndMs() const;
  TRange Shown() const;
  void SetPaused(bool paused);
  void Zoom(double at, double steps);
  void ResetZoom();
  void SavePng();
  void SaveCsv();

  TTrendSeries& series_;
  QTimer refresh_timer_;
  QDateTimeAxis* time_axis_;
  std::array<TParamLine, TTrendSeries::kParams> lines_{};
  int axes_made_ = 0;
  std::uint64_t drawn_revision_ = 0;
  qint64 drawn_end_ms_ = 0;
  std::optional<qint64> frozen_end_ms_;  // set while paused
  std::optional<TRange> zoom_;           // set while zoomed by the wheel
};

}  // namespace orlenta
