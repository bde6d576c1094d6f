// "График показаний" as a real window on the offscreen platform: the lines and their
// axes, the span selector, the pause, the wheel's zoom, and the two saves with a real
// file dialog, real files and the box when a file cannot be made.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGraphicsTextItem>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <limits>
#include <sstream>

#include "tests/cli/poll_rows.h"
#include "tests/support/box_watcher.h"
#include "tests/support/file_dialog.h"
#include "trend/TrendWindow.h"

using namespace orlenta;
using orlenta::testing::BoxWatcher;
using orlenta::testing::FileDialogAnswer;
using orlenta::testing::RunUntil;

namespace {

constexpr qint64 kT0 = 1'716'192'000'000;  // 2024-05-20 08:00 UTC
constexpr qint64 kMinute = 60 * 1000;

QDateTime At(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

// Gives each test a fresh series and a window on it, shown and exposed before the body runs; a
// failed wait in SetUp skips the body. The tests feed series_ directly and read the result off the
// axes and lines.
class TrendWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(800, 480);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  qint64 AxisMin() const { return window_.TimeAxis()->min().toMSecsSinceEpoch(); }
  qint64 AxisMax() const { return window_.TimeAxis()->max().toMSecsSinceEpoch(); }
  qint64 Span() const { return AxisMax() - AxisMin(); }
  // Line gives null for a parameter that has had no value yet, which counts as 0 here.
  int Count(std::uint8_t param) const { return window_.Line(param) ? window_.Line(param)->count() : 0; }

  // Turns the wheel over the middle of the plot; positive notches zoom in.
  void Wheel(int notches) {
    QChart* chart = window_.ChartView->chart();
    // The centre goes from chart to scene to view coordinates, since the event is sent to the
    // viewport, where a QGraphicsView gets its mouse input.
    const QPoint at = window_.ChartView->mapFromScene(chart->mapToScene(chart->plotArea().center()));
    // A wheel notch is 15 degrees, given in eighths of a degree: 120. Several notches go as one
    // event, so Wheel(40) sends 4800 at once.
    QWheelEvent e(at, window_.ChartView->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window_.ChartView->viewport(), &e);
  }

  // Must stay ahead of window_: members are made in this order and destroyed in reverse, so the
  // series the window draws from outlives it.
  TTrendSeries series_;
  TTrendWindow window_{series_};
};

TEST_F(TrendWindowTest, IsAWindowOfItsOwnWithItsControls) {
  EXPECT_EQ(window_.windowTitle(), "График показаний");
  EXPECT_TRUE(window_.isWindow());
  EXPECT_FALSE(window_.isModal());
  QStringList spans;
  for (int i = 0; i < window_.SpanBox->count(); ++i) spans << window_.SpanBox->itemText(i);
  EXPECT_EQ(spans, (QStringList{"1 мин", "5 мин", "15 мин", "60 мин"}));
  EXPECT_EQ(window_.PauseButton->text(), "Пауза");
  EXPECT_TRUE(window_.PauseButton->isCheckable());
  EXPECT_EQ(window_.ResetZoomButton->text(), "Сбросить масштаб");
  EXPECT_EQ(window_.SavePngButton->text(), "Сохранить PNG…");
  EXPECT_EQ(window_.SaveCsvButton->text(), "Сохранить CSV…");
}

TEST_F(TrendWindowTest, DrawsEachParametersValuesOnItsOwnAxisByItself) {
  // Parameter 2 is drawn first: its axis takes the left side, parameter 1's the right.
  series_.AddValue(2, 2, "А", 4.75, At(kT0));
  window_.Refresh();
  series_.AddValue(1, 1, "В", 230.5, At(kT0 + 1000));
  series_.AddValue(2, 2, "А", 5.25, At(kT0 + 2000));
  series_.AddValue(1, 1, "В", 229.25, At(kT0 + 3000));
  series_.AddValue(1, 1, "В", 231, At(kT0 + 4000));
  // No call: the window's own pace brings the rest in.
  ASSERT_TRUE(RunUntil([&] { return Count(1) == 3 && Count(2) == 2; }, 3000));

  // The chart's x is milliseconds since the epoch as a double, exact at this size (about 1.7e12,
  // far below 2^53), so the points can be compared for equality.
  EXPECT_EQ(window_.Line(1)->points(),
            (QList<QPointF>{{kT0 + 1000.0, 230.5}, {kT0 + 3000.0, 229.25}, {kT0 + 4000.0, 231}}));
  EXPECT_EQ(window_.Line(2)->points(), (QList<QPointF>{{kT0 + 0.0, 4.75}, {kT0 + 2000.0, 5.25}}));
  EXPECT_EQ(window_.Line(3), nullptr);
  EXPECT_EQ(window_.ValueAxis(3), nullptr);
  EXPECT_EQ(window_.Line(1)->name(), "Пар.1");
  EXPECT_EQ(window_.Line(2)->name(), "Пар.2");

  EXPECT_EQ(window_.ValueAxis(1)->titleText(), "В");
  EXPECT_EQ(window_.ValueAxis(2)->titleText(), "А");
  EXPECT_EQ(window_.ValueAxis(2)->alignment(), Qt::AlignLeft);
  EXPECT_EQ(window_.ValueAxis(1)->alignment(), Qt::AlignRight);
  for (std::uint8_t param : {1, 2}) {
    const QList<QAbstractAxis*> axes = window_.Line(param)->attachedAxes();
    EXPECT_EQ(axes.size(), 2);
    EXPECT_TRUE(axes.contains(window_.ValueAxis(param)));
    EXPECT_TRUE(axes.contains(window_.TimeAxis()));
  }
  // The comparisons are strict: the range has to leave room beyond the lowest and highest value,
  // not just touch them.
  EXPECT_LT(window_.ValueAxis(1)->min(), 229.25);
  EXPECT_GT(window_.ValueAxis(1)->max(), 231);
  EXPECT_LT(window_.ValueAxis(2)->min(), 4.75);
  EXPECT_GT(window_.ValueAxis(2)->max(), 5.25);
  // The newest value at the right edge, the selector's default span before it.
  EXPECT_EQ(AxisMax(), kT0 + 4000);
  EXPECT_EQ(Span(), 5 * kMinute);
}

// The texts the chart draws: titles, legend and axis labels.
QStringList ShownTexts(const QGraphicsView& view) {
  QStringList texts;
  for (const QGraphicsItem* item : view.scene()->items())
    if (const auto* text = dynamic_cast<const QGraphicsTextItem*>(item); text && text->isVisible())
      texts << text->toPlainText();
  return texts;
}

// The window is made when it is first asked for; the values held by then are shown.
TEST(TrendWindowOpenedLate, ShowsTheValuesHeldBeforeWithTheTimeAxisLabelled) {
  TTrendSeries series;
  for (int i = 0; i < 20; ++i) series.AddValue(1 + i % 3, 1, "В", i, At(kT0 + i * 1000));
  TTrendWindow window(series);
  window.resize(800, 480);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Of i = 0 to 19, parameters 1 and 2 get seven values each and parameter 3 six (2, 5 and so on
  // to 17). The 19 seconds fit the default span. int{param} prints a number where the uint8_t
  // would print a character.
  for (std::uint8_t param : {1, 2, 3}) EXPECT_EQ(window.Line(param)->count(), 7 - (param == 3)) << int{param};
  // The time axis shows its labels, the first one the start of the span.
  const QString first = window.TimeAxis()->min().toString(window.TimeAxis()->format());
  EXPECT_TRUE(RunUntil([&] { return ShownTexts(*window.ChartView).contains(first); }, 3000))
      << ShownTexts(*window.ChartView).join(' ').toStdString();
}

TEST_F(TrendWindowTest, ValuesThatAreNoNumberAreKeptButNotDrawn) {
  series_.AddValue(1, 0, "В", std::numeric_limits<double>::quiet_NaN(), At(kT0));
  series_.AddValue(1, 0, "В", std::numeric_limits<double>::infinity(), At(kT0 + 1000));
  series_.AddValue(1, 0, "В", 7.5, At(kT0 + 2000));
  window_.Refresh();
  EXPECT_EQ(series_.Points(1).size(), 3u);
  EXPECT_EQ(window_.Line(1)->points(), (QList<QPointF>{{kT0 + 2000.0, 7.5}}));
  // Checked apart from the two below, because a range from minus to plus infinity would pass
  // those.
  EXPECT_TRUE(std::isfinite(window_.ValueAxis(1)->min()) && std::isfinite(window_.ValueAxis(1)->max()));
  EXPECT_LT(window_.ValueAxis(1)->min(), 7.5);
  EXPECT_GT(window_.ValueAxis(1)->max(), 7.5);
}

struct SpanCase {
  int index;
  qint64 minutes;
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the fixture's.
class TrendWindowSpans : public TrendWindowTest, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(TrendWindowSpans, TheSelectorSetsTheTimeAxisSpanAndWhatIsDrawn) {
  // One value a minute for 70 minutes.
  for (qint64 m = 0; m <= 70; ++m) series_.AddValue(1, 0, "В", static_cast<double>(m), At(kT0 + m * kMinute));
  window_.Refresh();
  // No Refresh follows, so the selector itself has to redraw. Index 1 is the default already and
  // changes nothing.
  window_.SpanBox->setCurrentIndex(GetParam().index);
  EXPECT_EQ(AxisMax(), kT0 + 70 * kMinute);
  EXPECT_EQ(Span(), GetParam().minutes * kMinute);
  // Both ends of the span included; the hour kept reaches back to minute 10.
  EXPECT_EQ(Count(1), std::min<qint64>(GetParam().minutes, 60) + 1);
}

INSTANTIATE_TEST_SUITE_P(Table, TrendWindowSpans,
                         ::testing::Values(SpanCase{0, 1}, SpanCase{1, 5}, SpanCase{2, 15}, SpanCase{3, 60}));

TEST_F(TrendWindowTest, PauseFreezesTheViewWhileValuesAreStillKept) {
  series_.AddValue(3, 1, "Hz", 50, At(kT0));
  series_.AddValue(3, 1, "Hz", 50.5, At(kT0 + 1000));
  window_.Refresh();
  ASSERT_EQ(AxisMax(), kT0 + 1000);

  window_.PauseButton->click();
  series_.AddValue(3, 1, "Hz", 49.5, At(kT0 + 2000));
  series_.AddValue(3, 1, "Hz", 51, At(kT0 + 3000));
  // The series has grown to four values while the line must stay at two; calling Refresh shows
  // that even an explicit redraw respects the pause.
  window_.Refresh();
  EXPECT_EQ(AxisMax(), kT0 + 1000);
  EXPECT_EQ(Count(3), 2);
  EXPECT_EQ(series_.Points(3).size(), 4u);
  // A new span while paused still ends where the pause froze the view.
  window_.SpanBox->setCurrentIndex(0);
  EXPECT_EQ(AxisMax(), kT0 + 1000);
  EXPECT_EQ(Span(), kMinute);
  EXPECT_EQ(Count(3), 2);

  // Going on, the view catches up at once.
  window_.PauseButton->click();
  // Checked without a Refresh: the click that ends the pause must redraw by itself.
  EXPECT_EQ(AxisMax(), kT0 + 3000);
  EXPECT_EQ(Count(3), 4);
}

TEST_F(TrendWindowTest, TheWheelZoomsTheTimeAroundTheCursorAndTheButtonResetsIt) {
  for (qint64 s = 0; s <= 600; s += 10) series_.AddValue(1, 0, "В", static_cast<double>(s), At(kT0 + s * 1000));
  window_.Refresh();
  // Until the chart is laid out the plot area may be empty, and its centre is then no place to
  // turn the wheel over.
  ASSERT_TRUE(RunUntil([&] { return window_.ChartView->chart()->plotArea().width() > 0; }, 3000));
  const qint64 centre = (AxisMin() + AxisMax()) / 2;

  Wheel(1);
  EXPECT_EQ(Span(), 4 * kMinute);  // one notch shows 0.8 of the span
  // The cursor sits on a whole pixel, so the centre may move a little: 5 * 60 000 / 50 = 6000 ms
  // is allowed.
  EXPECT_LT(std::abs((AxisMin() + AxisMax()) / 2 - centre), 5 * kMinute / 50);
  // A zoomed view stays where it is while values come in.
  const qint64 zoomed_max = AxisMax();
  // The view showed 300 to 600 s and shrank to about 2 minutes on each side of 450 s, so it ends
  // near 570 s and the value at 610 s lies past it.
  series_.AddValue(1, 0, "В", 1, At(kT0 + 610 * 1000));
  window_.Refresh();
  EXPECT_EQ(AxisMax(), zoomed_max);

  // At 0.8 a notch, forty more would take 4 minutes down to about 0.03 s, so it is the limit that
  // gives the 1000 ms.
  Wheel(40);
  EXPECT_EQ(Span(), 1000);  // at the narrowest, a second
  Wheel(-40);
  EXPECT_EQ(Span(), 60 * kMinute);  // at the widest, the hour kept

  // The button undoes both the zoom and the standstill: back to the selector's span, ending at the
  // newest value, 610 s.
  window_.ResetZoomButton->click();
  EXPECT_EQ(AxisMax(), kT0 + 610 * 1000);
  EXPECT_EQ(Span(), 5 * kMinute);
}

TEST_F(TrendWindowTest, RedrawsOnItsOwnOnlyWhileShown) {
  // Found by its object name, which the window has to keep. The state is read right after hide and
  // show, with no wait between, so the timer must follow them at once.
  auto* timer = window_.findChild<QTimer*>(QStringLiteral("RefreshTimer"));
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  window_.hide();
  EXPECT_FALSE(timer->isActive());
  window_.show();
  EXPECT_TRUE(timer->isActive());
}

std::vector<std::string> FileLines(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  std::vector<std::string> lines;
  std::istringstream in(file.readAll().toStdString());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(TrendWindowTest, SavesTheCsvOfWhatItHoldsToTheFileChosen) {
  series_.AddValue(1, 1, "В", 230.04, At(kT0));
  series_.AddValue(2, 3, "кА", 1.5, At(kT0 + 500));
  series_.AddValue(1, 1, "В", 229.9, At(kT0 + 1000));
  QTemporaryDir dir;
  const QString name = dir.filePath("показания.csv");
  // Set up before the click, since the file is looked for as soon as click returns: the dialog is
  // answered while the click is still under way.
  FileDialogAnswer answer(name);
  window_.SaveCsvButton->click();
  ASSERT_TRUE(answer.Answered());

  const std::vector<std::string> lines = FileLines(name);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "time,param,value,unit");
  const std::vector<clitest::PollRow> rows = clitest::CsvRows({lines.begin() + 1, lines.end()});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(clitest::Params(rows), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(rows[0].value_text, "230.04");
  // With 3 as the second argument of AddValue no decimals are left, so 1.5 is written as 2.
  EXPECT_EQ(rows[1].value_text + rows[1].unit, "2кА");
  EXPECT_EQ(rows[2].time.toMSecsSinceEpoch(), kT0 + 1000);
}

TEST_F(TrendWindowTest, SavesAPictureOfTheChartAsPng) {
  series_.AddValue(1, 1, "В", 230, At(kT0));
  series_.AddValue(1, 1, "В", 231, At(kT0 + 1000));
  window_.Refresh();
  QTemporaryDir dir;
  const QString name = dir.filePath("график.png");
  FileDialogAnswer answer(name);
  window_.SavePngButton->click();
  ASSERT_TRUE(answer.Answered());

  QImage picture;
  ASSERT_TRUE(picture.load(name, "PNG"));
  // The picture is in device pixels: at a ratio of 2, a view 700 wide gives 1400.
  EXPECT_EQ(picture.size(), window_.ChartView->size() * window_.ChartView->devicePixelRatio());
}

struct FailedSaveCase {
  const char* button;
  const char* file;
};

class TrendWindowFailedSaves : public TrendWindowTest, public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(TrendWindowFailedSaves, SayWhyInTheBoxAndTheWindowGoesOn) {
  series_.AddValue(1, 0, "В", 1, At(kT0));
  QTemporaryDir dir;
  const QString name = dir.filePath(QString::fromUtf8(GetParam().file));
  // Watching starts before the click, because the box comes up while the click is being handled.
  BoxWatcher boxes;
  FileDialogAnswer answer(name);
  window_.findChild<QPushButton*>(GetParam().button)->click();
  ASSERT_TRUE(answer.Answered());

  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].title, "ORLENTA");
  EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(boxes.Seen()[0].text.startsWith("Cannot create file " + name + ": "))
      << boxes.Seen()[0].text.toStdString();
  EXPECT_FALSE(QFile::exists(name));
  // Still alive and drawing.
  series_.AddValue(1, 0, "В", 2, At(kT0 + 1000));
  window_.Refresh();
  EXPECT_EQ(Count(1), 2);
}

// The folder is never made inside the temporary one, so both saves fail at creating the file.
INSTANTIATE_TEST_SUITE_P(Table, TrendWindowFailedSaves,
                         ::testing::Values(FailedSaveCase{"SaveCsvButton", "нет/показания.csv"},
                                           FailedSaveCase{"SavePngButton", "нет/график.png"}));

}  // namespace
