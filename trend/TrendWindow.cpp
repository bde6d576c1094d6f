#include "trend/TrendWindow.h"

#include <QChart>
#include <QDateTime>
#include <QFileDialog>
#include <QPixmap>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "records/TrendThinning.h"
#include "ui/Support.h"

namespace orlenta {
namespace {

// Often enough to look live on the shortest span (a sixtieth of a minute), seldom
// enough to cost the polling nothing: a redraw takes milliseconds, and the reply that
// comes just after one waits for it. At four a second every other value at a 100 ms
// pause came late.
constexpr int kRefreshMs = 1000;
// The spans of the selector's entries, in its order.
constexpr std::array<int, 4> kSpanMinutes = {1, 5, 15, 60};
constexpr int kDefaultSpan = 1;  // "5 мин"
// Each notch of the wheel shows this share of the span before it.
constexpr double kZoomPerNotch = 0.8;
constexpr qint64 kNarrowestMs = 1000;
// Below this many screen columns a line would lose points it could still show.
constexpr int kFewestColumns = 200;

// A little room above and below the highest and lowest value; a flat line gets a band
// of its own size around it.
std::pair<double, double> ValueRange(const QList<QPointF>& points) {
  const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                               [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
  const double min = low->y();
  const double max = high->y();
  double room = (max - min) * 0.05;
  if (room == 0) room = min == 0 ? 1 : std::abs(min) * 0.1;
  return {min - room, max + room};
}

void Colour(QValueAxis* axis, const QColor& colour) {
  axis->setLinePenColor(colour);
  axis->setLabelsColor(colour);
  axis->setTitleBrush(colour);
}

}  // namespace

TTrendWindow::TTrendWindow(TTrendSeries& series, QWidget* parent)
    : QWidget(parent, Qt::Window), series_(series), refresh_timer_(this), time_axis_(new QDateTimeAxis(this)) {
  setupUi(this);
  // The view's own chart: one given to setChart would leave the first one behind.
  QChart* chart = ChartView->chart();
  chart->legend()->setAlignment(Qt::AlignTop);
  chart->setMargins(QMargins(4, 4, 4, 4));
  time_axis_->setFormat(QStringLiteral("HH:mm:ss"));
  time_axis_->setTickCount(7);
  SpanBox->setCurrentIndex(kDefaultSpan);

  refresh_timer_.setObjectName(QStringLiteral("RefreshTimer"));
  refresh_timer_.setInterval(kRefreshMs);
  connect(&refresh_timer_, &QTimer::timeout, this, [this] {
    if (series_.Revision() != drawn_revision_) Refresh();
  });
  connect(SpanBox, &QComboBox::currentIndexChanged, this, [this] {
    zoom_.reset();
    Draw();
  });
  connect(PauseButton, &QPushButton::toggled, this, [this](bool paused) { SetPaused(paused); });
  connect(ResetZoomButton, &QPushButton::clicked, this, [this] { ResetZoom(); });
  connect(ChartView, &TTrendChartView::WheelZoom, this, [this](double at, double steps) { Zoom(at, steps); });
  connect(SavePngButton, &QPushButton::clicked, this, Handler([this] { SavePng(); }));
  connect(SaveCsvButton, &QPushButton::clicked, this, Handler([this] { SaveCsv(); }));
  Draw();
}

void TTrendWindow::Refresh() {
  if (!frozen_end_ms_) Draw();
}

QLineSeries* TTrendWindow::Line(std::uint8_t param) const {
  return param >= 1 && param <= TTrendSeries::kParams ? lines_[param - 1].Line : nullptr;
}

QValueAxis* TTrendWindow::ValueAxis(std::uint8_t param) const {
  return param >= 1 && param <= TTrendSeries::kParams ? lines_[param - 1].Axis : nullptr;
}

void TTrendWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  Refresh();
  refresh_timer_.start();
}

void TTrendWindow::hideEvent(QHideEvent* e) {
  refresh_timer_.stop();
  QWidget::hideEvent(e);
}

void TTrendWindow::Draw() {
  const TRange shown = Shown();
  // Points after the right edge of a paused view came in after the pause.
  drawn_end_ms_ = EndMs();
  const TRange drawn{shown.FromMs, std::min(shown.ToMs, drawn_end_ms_)};
  const int columns = std::max(static_cast<int>(ChartView->chart()->plotArea().width()), kFewestColumns);
  for (std::uint8_t param = 1; param <= TTrendSeries::kParams; ++param)
    if (!series_.Points(param).empty() || Line(param)) DrawParam(param, drawn, columns);
  time_axis_->setRange(QDateTime::fromMSecsSinceEpoch(shown.FromMs), QDateTime::fromMSecsSinceEpoch(shown.ToMs));
  drawn_revision_ = series_.Revision();
}

void TTrendWindow::DrawParam(std::uint8_t param, const TRange& range, int columns) {
  TParamLine& line = LineOf(param);
  const QList<QPointF> points = PointsToDraw(series_.Points(param), range.FromMs, range.ToMs, columns);
  line.Line->replace(points);
  line.Axis->setTitleText(series_.Unit(param));
  if (points.isEmpty()) return;
  const auto [min, max] = ValueRange(points);
  line.Axis->setRange(min, max);
}

TTrendWindow::TParamLine& TTrendWindow::LineOf(std::uint8_t param) {
  TParamLine& line = lines_[param - 1];
  if (line.Line) return line;
  QChart* chart = ChartView->chart();
  line.Line = new QLineSeries;
  line.Line->setName(QStringLiteral("Пар.%1").arg(param));
  chart->addSeries(line.Line);
  // An axis that joins a chart without lines stays hidden when lines come later: the
  // time axis joins with the first line.
  if (!chart->axes(Qt::Horizontal).contains(time_axis_)) chart->addAxis(time_axis_, Qt::AlignBottom);
  // The first line's axis stands on the left, the next on the right, and so on.
  line.Axis = new QValueAxis;
  chart->addAxis(line.Axis, axes_made_++ % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
  line.Line->attachAxis(time_axis_);
  line.Line->attachAxis(line.Axis);
  Colour(line.Axis, line.Line->color());
  return line;
}

qint64 TTrendWindow::SpanMs() const {
  return qint64{kSpanMinutes[std::clamp(SpanBox->currentIndex(), 0, int{kSpanMinutes.size()} - 1)]} * 60 * 1000;
}

qint64 TTrendWindow::EndMs() const {
  if (frozen_end_ms_) return *frozen_end_ms_;
  return series_.NewestMs().value_or(QDateTime::currentMSecsSinceEpoch());
}

TTrendWindow::TRange TTrendWindow::Shown() const {
  if (zoom_) return *zoom_;
  const qint64 end = EndMs();
  return {end - SpanMs(), end};
}

void TTrendWindow::SetPaused(bool paused) {
  if (paused) {
    // The view stays as it was last drawn.
    frozen_end_ms_ = drawn_end_ms_;
  } else {
    frozen_end_ms_.reset();
    Draw();
  }
}

void TTrendWindow::Zoom(double at, double steps) {
  const TRange shown = Shown();
  const double span = static_cast<double>(shown.ToMs - shown.FromMs);
  const double narrower =
      std::clamp(span * std::pow(kZoomPerNotch, steps), double{kNarrowestMs}, double{TTrendSeries::kKeepMs});
  const qint64 from = shown.FromMs + std::llround(at * (span - narrower));
  zoom_ = TRange{from, from + std::llround(narrower)};
  Draw();
}

void TTrendWindow::ResetZoom() {
  zoom_.reset();
  Draw();
}

void TTrendWindow::SavePng() {
  const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить график"), QString(),
                                                    QStringLiteral("Рисунок PNG (*.png);;Все файлы (*)"));
  if (name.isEmpty()) return;
  const QPixmap picture = ChartView->grab();
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
    throw std::runtime_error("Cannot create file " + name.toStdString() + ": " + file.errorString().toStdString());
}

void TTrendWindow::SaveCsv() {
  const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить показания"), QString(),
                                                    QStringLiteral("Таблица CSV (*.csv);;Все файлы (*)"));
  if (!name.isEmpty()) series_.SaveCsv(name);
}

}  // namespace orlenta
