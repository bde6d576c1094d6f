// The digit control on real widgets: character table, point and segment writes, what
// repaints and what does not, the pens and brushes, the pixels drawn, the mouse.
#include "controls/Digit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <algorithm>
#include <array>
#include <memory>
#include <tuple>
#include <vector>

#include "controls/CharacterTable.h"
#include "controls/DigitPaintBatch.h"
#include "controls/Panel.h"
#include "controls/SegmentGeometry.h"
#include "tests/controls/counting_digit.h"

using namespace orlenta;
using orlenta::testing::CountingDigit;
using orlenta::testing::ShowAndSettle;

namespace {

// ---- The character table -------------------------------------------------------------

struct CharacterCase {
  char character;
  std::uint8_t bars;
};

void PrintTo(const CharacterCase& c, std::ostream* out) {
  *out << '\'' << c.character << "' -> 0x" << std::hex << int{c.bars};
}

const std::vector<CharacterCase>& TableCharacters() {
  static const std::vector<CharacterCase> cases = {
      {' ', 0x00}, {'-', 0x08}, {'_', 0x40}, {'~', 0x01}, {'0', 0x77}, {'D', 0x77}, {'O', 0x77}, {'1', 0x24},
      {'I', 0x24}, {'l', 0x24}, {'|', 0x24}, {'2', 0x5D}, {'3', 0x6D}, {'4', 0x2E}, {'5', 0x6B}, {'S', 0x6B},
      {'s', 0x6B}, {'6', 0x7B}, {'7', 0x25}, {'8', 0x7F}, {'B', 0x7F}, {'9', 0x6F}, {'A', 0x3F}, {'R', 0x3F},
      {'C', 0x53}, {'(', 0x53}, {'[', 0x53}, {')', 0x65}, {']', 0x65}, {'E', 0x5B}, {'F', 0x1B}, {'f', 0x1B},
      {'H', 0x3E}, {'L', 0x52}, {'P', 0x1F}, {'p', 0x1F}, {'U', 0x76}, {'b', 0x7A}, {'c', 0x58}, {'d', 0x7C},
      {'e', 0x5F}, {'h', 0x3A}, {'i', 0x20}, {'o', 0x78}, {'q', 0x2F}, {'r', 0x18}, {'u', 0x70},
  };
  return cases;
}

class CharacterTable : public ::testing::TestWithParam<CharacterCase> {};

// The point lit beforehand goes: a table character brings its own set, never the point.
TEST_P(CharacterTable, LightsTheCharactersSegmentsOnly) {
  const CharacterCase& c = GetParam();
  TDigit digit;
  digit.SetBars(TBars{brPoint});
  digit.SetValue(c.character);
  EXPECT_EQ(digit.Bars().Byte(), c.bars);
  EXPECT_EQ(digit.Value(), c.character);
}

INSTANTIATE_TEST_SUITE_P(AllCharacters, CharacterTable, ::testing::ValuesIn(TableCharacters()));

// Every other code, 0 and the upper half included, keeps what is lit and reads as 0.
TEST(CharacterTableOutside, EveryOtherCodeKeepsTheSegmentsAndStoresCodeZero) {
  const TBars marker{0x55};
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    const auto& table = TableCharacters();
    if (std::any_of(table.begin(), table.end(), [c](const CharacterCase& t) { return t.character == c; })) continue;
    SCOPED_TRACE(code);
    EXPECT_FALSE(BarsOfCharacter(c).has_value());
    TDigit digit;
    digit.SetValue('3');
    digit.SetBars(marker);
    digit.SetValue(c);
    EXPECT_EQ(digit.Bars(), marker);
    EXPECT_EQ(digit.Value(), 0);
  }
}

// ---- Writes: what changes and what repaints --------------------------------------------

// One write of a property.
struct Write {
  enum Kind { kValue, kDp, kBars, kShift } kind;
  int argument;

  void To(TDigit& digit) const {
    switch (kind) {
      case kValue:
        digit.SetValue(static_cast<char>(argument));
        break;
      case kDp:
        digit.SetDp(argument != 0);
        break;
      case kBars:
        digit.SetBars(TBars(static_cast<std::uint8_t>(argument)));
        break;
      case kShift:
        digit.SetShift(argument);
        break;
    }
  }
};

Write V(char c) { return {Write::kValue, c}; }
Write Dp(bool on) { return {Write::kDp, on}; }
Write B(std::uint8_t bars) { return {Write::kBars, bars}; }
Write S(int shift) { return {Write::kShift, shift}; }

struct WriteCase {
  const char* name;
  std::vector<Write> before;
  Write last;
  std::uint8_t bars;  // after the last write
  char value;
  int paints;  // of the last write
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class DigitWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(DigitWrites, ChangeTheSegmentsAndRepaintOnlyWhenSomethingChanged) {
  const WriteCase& c = GetParam();
  QWidget window;
  window.resize(100, 100);
  CountingDigit digit(&window);
  ASSERT_TRUE(ShowAndSettle(window));
  for (const Write& w : c.before) w.To(digit);
  digit.paints = 0;

  c.last.To(digit);
  const int painted_at_once = digit.paints;
  QCoreApplication::processEvents();  // nothing left queued either

  EXPECT_EQ(digit.Bars().Byte(), c.bars);
  EXPECT_EQ(digit.Value(), c.value);
  EXPECT_EQ(painted_at_once, c.paints);
  EXPECT_EQ(digit.paints, c.paints);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DigitWrites,
    ::testing::Values(WriteCase{"SameCharacterTwice", {V('5')}, V('5'), 0x6B, '5', 0},
                      WriteCase{"PointWaitsForANewCharacter", {V('5'), Dp(true)}, V('5'), 0x6B, '5', 0},
                      WriteCase{"PointComesWithANewCharacter", {V('5'), Dp(true)}, V('6'), 0x7B | 0x80, '6', 1},
                      WriteCase{"EightWithPointLightsAll", {Dp(true)}, V('8'), 0xFF, '8', 1},
                      WriteCase{"OutsideKeepsTheSegments", {V('3')}, V('x'), 0x6D, 0, 1},
                      WriteCase{"EarlierCharacterIsDrawnAfresh", {V('3'), V('x')}, V('3'), 0x6D, '3', 1},
                      WriteCase{"OutsideTwiceRepaintsAgain", {V('3'), V('x')}, V('x'), 0x6D, 0, 1},
                      WriteCase{"OutsideWithPointAddsIt", {V('3'), Dp(true)}, V('x'), 0x6D | 0x80, 0, 1},
                      WriteCase{"OutsideKeepsAnEarlierPoint", {Dp(true), V('3'), Dp(false)}, V('x'), 0xED, 0, 1},
                      WriteCase{"TableCharacterDropsThePoint", {Dp(true), V('3'), Dp(false)}, V('4'), 0x2E, '4', 1},
                      WriteCase{"CodeZeroOnANewDigit", {}, V('\0'), 0x00, 0, 0},
                      WriteCase{"CodeZeroAfterACharacter", {V('7')}, V('\0'), 0x25, 0, 1},
                      WriteCase{"PointFlagAloneNeverRepaints", {V('3')}, Dp(true), 0x6D, '3', 0},
                      WriteCase{"BarsReplaceTheCharacter", {V('7')}, B(0x08), 0x08, 0, 1},
                      WriteCase{"CharacterAfterBarsComesBack", {V('7'), B(0x08)}, V('7'), 0x25, '7', 1},
                      WriteCase{"SameBarsChangeNothing", {V('7')}, B(0x25), 0x25, '7', 0},
                      WriteCase{"BarsKeepThePoint", {}, B(0x88), 0x88, 0, 1},
                      WriteCase{"SameShift", {V('2')}, S(2), 0x5D, '2', 0},
                      WriteCase{"NewShift", {V('2')}, S(-3), 0x5D, '2', 1}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// ---- Writes in a paint batch ---------------------------------------------------------

// What the window shows on its screen, against the window drawn afresh.
bool ScreenShowsWhatAFreshPaintGives(QWidget& window) {
  const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  return !shown.isNull() && shown == fresh;
}

TEST(DigitPaintBatch, PaintsTheWrittenDigitsOnceWhenItClosesAndTheScreenIsRight) {
  QWidget window;
  window.resize(300, 120);
  // Overlapping by a pixel, as on the readings page, and one far from them.
  std::array<std::unique_ptr<CountingDigit>, 4> digits;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    digits[i] = std::make_unique<CountingDigit>(&window);
    digits[i]->setGeometry(i < 3 ? 16 + 56 * static_cast<int>(i) : 240, 8, 57, 81);
    digits[i]->SetValue('8');
  }
  ASSERT_TRUE(ShowAndSettle(window));
  for (auto& d : digits) d->paints = 0;
  {
    const TDigitPaintBatch batch;
    digits[0]->SetValue('1');
    {
      const TDigitPaintBatch inner;  // nested: the outer one paints
      digits[2]->SetValue('7');
      digits[2]->SetValue('4');
    }
    EXPECT_EQ(digits[0]->paints + digits[2]->paints, 0);
  }
  EXPECT_EQ(digits[0]->paints, 1);
  EXPECT_EQ(digits[2]->paints, 1);
  EXPECT_EQ(digits[3]->paints, 0);
  EXPECT_EQ(digits[2]->Value(), '4');
  EXPECT_TRUE(ScreenShowsWhatAFreshPaintGives(window));
  // Without a batch each write paints at once, as ever.
  digits[3]->paints = 0;  // drawing afresh above painted it too
  digits[3]->SetValue('2');
  EXPECT_EQ(digits[3]->paints, 1);
  EXPECT_TRUE(ScreenShowsWhatAFreshPaintGives(window));
}

// Counts the frames the style draws.
class FrameCountingStyle : public QProxyStyle {
 public:
  mutable int frames = 0;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_ShapedFrame) ++frames;
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

// A value coming in repaints a digit, and what lies under it first: the panel's frame
// is drawn again only when the area reaches it, and the screen stays right either way.
TEST(Panel, DrawsItsFrameOnlyWhenARepaintReachesIt) {
  QWidget window;
  window.resize(420, 120);
  FrameCountingStyle* style = new FrameCountingStyle;  // the window takes it over
  style->setParent(&window);
  TPanel panel(&window);
  panel.setStyle(style);
  panel.setFrameShape(QFrame::Panel);
  panel.setFrameShadow(QFrame::Raised);
  panel.setGeometry(10, 10, 385, 97);
  CountingDigit digit(&panel);
  digit.setGeometry(16, 8, 57, 81);
  digit.SetValue('8');
  ASSERT_TRUE(ShowAndSettle(window));
  ASSERT_GT(style->frames, 0) << "the first paint draws the frame";

  style->frames = 0;
  digit.paints = 0;
  digit.SetValue('1');
  EXPECT_EQ(digit.paints, 1);
  EXPECT_EQ(style->frames, 0);
  EXPECT_TRUE(ScreenShowsWhatAFreshPaintGives(window));

  // A repaint over the edge draws it.
  style->frames = 0;
  panel.repaint(0, 0, 20, 20);
  EXPECT_EQ(style->frames, 1);
  EXPECT_TRUE(ScreenShowsWhatAFreshPaintGives(window));
}

// Counts the paints of a plain widget, such as a unit label.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// As on the readings page: two digits overlapping by a pixel, and the unit label over
// the last digit's right edge. A new character repaints only the segments that went on
// or off: the label only when the point changes, the neighbour only when a left bar
// does.
TEST(DigitPaintBatch, ANewCharacterRepaintsOnlyTheSegmentsThatChanged) {
  QWidget window;
  window.resize(300, 120);
  CountingDigit first(&window), last(&window);
  first.setGeometry(16, 8, 57, 81);
  last.setGeometry(72, 8, 57, 81);
  QLabel unit(QStringLiteral("кВт"), &window);
  unit.setGeometry(128, 56, 85, 38);
  PaintCounter label(&unit);
  first.SetValue('8');
  last.SetValue('8');
  ASSERT_TRUE(ShowAndSettle(window));

  struct Step {
    bool dp;
    char value;
    bool label_painted;
    bool neighbour_painted;
  };
  // 8 -> 0: the middle bar goes off; 0 -> 1.: the point comes on, the left bars go off;
  // 1. -> 6.: all but the lower right bar and the point change.
  for (const Step& step : {Step{false, '0', false, false}, Step{true, '1', true, true}, Step{true, '6', false, true}}) {
    SCOPED_TRACE(step.value);
    first.paints = last.paints = label.paints = 0;
    last.SetDp(step.dp);
    {
      const TDigitPaintBatch batch;
      last.SetValue(step.value);
    }
    EXPECT_EQ(last.paints, 1);
    EXPECT_EQ(label.paints > 0, step.label_painted);
    EXPECT_EQ(first.paints > 0, step.neighbour_painted);
    EXPECT_TRUE(ScreenShowsWhatAFreshPaintGives(window));
  }
}

// The panel fills its own face with the window's colour, so a value coming in paints
// the panel and its digits only: nothing of the window or the page behind it, and not
// what sits beside the panel. The screen is the same as with a see-through panel.
TEST(Panel, AValueComingInPaintsNothingBehindThePanel) {
  QWidget window;
  window.resize(420, 240);
  QWidget page(&window);  // the readings page: see-through, as pages are
  page.setGeometry(0, 0, 420, 240);
  TPanel panel(&page);
  panel.setFrameShape(QFrame::Panel);
  panel.setFrameShadow(QFrame::Raised);
  panel.setGeometry(10, 10, 385, 97);
  CountingDigit digit(&panel);
  digit.setGeometry(16, 8, 57, 81);
  QLabel beside(QStringLiteral("мА"), &page);
  beside.setGeometry(10, 120, 60, 40);
  digit.SetValue('8');
  ASSERT_TRUE(ShowAndSettle(window));
  const QImage opaque = window.grab().toImage().convertToFormat(QImage::Format_RGB32);

  PaintCounter window_paints(&window), page_paints(&page), beside_paints(&beside);
  for (const char value : {'1', '7', '4'}) {
    SCOPED_TRACE(value);
    digit.paints = window_paints.paints = page_paints.paints = beside_paints.paints = 0;
    {
      const TDigitPaintBatch batch;
      digit.SetValue(value);
    }
    EXPECT_EQ(digit.paints, 1);
    EXPECT_EQ(window_paints.paints, 0);
    EXPECT_EQ(page_paints.paints, 0);
    EXPECT_EQ(beside_paints.paints, 0);
    EXPECT_TRUE(ScreenShowsWhatAFreshPaintGives(window));  // drawing afresh paints them all
  }

  // Its face is the colour that shows through a see-through panel.
  panel.setAutoFillBackground(false);
  digit.SetValue('8');
  const QImage see_through = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(opaque, see_through);
}

TEST(DigitConstruction, StartsAsASmallSlantedBlankDigit) {
  TDigit digit;
  EXPECT_EQ(digit.width(), 18);
  EXPECT_EQ(digit.height(), 30);
  EXPECT_EQ(digit.Shift(), 2);
  EXPECT_EQ(digit.Bars().Byte(), 0);
  EXPECT_EQ(digit.Value(), 0);
  EXPECT_FALSE(digit.dp());
  EXPECT_FALSE(digit.OnMouseMove());
  EXPECT_EQ(digit.OnPen()->Color(), QColor(0, 0, 0));
  EXPECT_EQ(digit.OffPen()->Color(), QColor(128, 128, 128));
  EXPECT_EQ(digit.OnBrush()->Color(), QColor(128, 128, 128));
  EXPECT_EQ(digit.OffBrush()->Color(), QColor(192, 192, 192));
  for (const TDigitPen* pen : {digit.OnPen(), digit.OffPen()}) {
    EXPECT_EQ(pen->Pen().width(), 1);
    EXPECT_EQ(pen->Pen().style(), Qt::SolidLine);
  }
  for (const TDigitBrush* brush : {digit.OnBrush(), digit.OffBrush()}) {
    EXPECT_EQ(brush->Brush().style(), Qt::SolidPattern);
  }
  EXPECT_NE(digit.OnPen(), digit.OffPen());
  EXPECT_NE(digit.OnBrush(), digit.OffBrush());
  EXPECT_FALSE(digit.autoFillBackground());
}

// ---- Pixels ---------------------------------------------------------------------------

const QColor kPanel(0, 0, 200);
const QColor kOnPen(200, 0, 0);
const QColor kOffPen(255, 255, 0);
const QColor kOnBrush(0, 160, 0);
const QColor kOffBrush(90, 90, 90);

// Paints its colour itself, so that a digit filling its own background (with the
// palette's colour) would show.
class Panel : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kPanel); }
};

// A readings-sized upright digit on a panel.
class PaintedDigit : public ::testing::Test {
 protected:
  void SetUp() override {
    panel.resize(57, 81);
    digit.resize(57, 81);
    digit.SetShift(0);
    digit.OnPen()->SetColor(kOnPen);
    digit.OffPen()->SetColor(kOffPen);
    digit.OnBrush()->SetColor(kOnBrush);
    digit.OffBrush()->SetColor(kOffBrush);
  }

  QColor At(const QImage& image, TPixel pixel) { return image.pixelColor(pixel.x, pixel.y); }

  // A point well inside the segment: the mean of its vertices.
  static TPixel Inside(TBar bar) {
    const TSegmentPixels vertices = DigitPixels(57, 81, 0)[bar];
    int x = 0;
    int y = 0;
    for (const TPixel& v : vertices) x += v.x, y += v.y;
    return {x / 6, y / 6};
  }

  Panel panel;
  CountingDigit digit{&panel};
};

TEST_F(PaintedDigit, LitSegmentsAreFilledWithTheLitBrushAndTheOthersWithTheUnlit) {
  for (char c : {'7', '2', 'o', 'U'}) {
    SCOPED_TRACE(c);
    digit.SetValue(c);
    const QImage image = panel.grab().toImage();
    for (int bar = 0; bar < kBarCount; ++bar) {
      SCOPED_TRACE(bar);
      EXPECT_EQ(At(image, Inside(TBar(bar))), digit.Bars().Contains(TBar(bar)) ? kOnBrush : kOffBrush);
    }
  }
}

TEST_F(PaintedDigit, OutlinesAreDrawnWithThePenOfTheirState) {
  digit.SetValue('7');  // top bar lit, bottom bar not
  const QImage image = panel.grab().toImage();
  EXPECT_EQ(image.pixelColor(22, 0), kOnPen);    // top edge of the top bar
  EXPECT_EQ(image.pixelColor(22, 78), kOffPen);  // bottom edge of the bottom bar
}

TEST_F(PaintedDigit, ThePanelShowsBetweenAndAroundTheSegments) {
  digit.SetValue('8');
  const QImage image = panel.grab().toImage();
  EXPECT_EQ(image.pixelColor(0, 0), kPanel);    // left of the top bar
  EXPECT_EQ(image.pixelColor(22, 21), kPanel);  // the upper window of the 8
  EXPECT_EQ(image.pixelColor(22, 54), kPanel);  // the lower window
  EXPECT_EQ(image.pixelColor(52, 20), kPanel);  // right of the bars, above the point
}

TEST_F(PaintedDigit, ThePointIsLitOnlyWithDpAndANewCharacter) {
  digit.SetValue('8');
  EXPECT_EQ(At(panel.grab().toImage(), Inside(brPoint)), kOffBrush);
  digit.SetDp(true);
  digit.SetValue('8');
  EXPECT_EQ(At(panel.grab().toImage(), Inside(brPoint)), kOffBrush);
  digit.SetValue('3');
  EXPECT_EQ(At(panel.grab().toImage(), Inside(brPoint)), kOnBrush);
}

TEST_F(PaintedDigit, ASlantMovesTheTopBarRight) {
  digit.SetValue('7');
  const QImage upright = panel.grab().toImage();
  digit.SetShift(10);
  const QImage slanted = panel.grab().toImage();
  // Near the top the bar moves right by almost the whole slant: what was its left end
  // is panel now, and what was panel to its right is bar.
  EXPECT_EQ(upright.pixelColor(9, 1), kOnBrush);
  EXPECT_EQ(slanted.pixelColor(9, 1), kPanel);
  EXPECT_EQ(upright.pixelColor(39, 2), kPanel);
  EXPECT_EQ(slanted.pixelColor(39, 2), kOnBrush);
}

TEST_F(PaintedDigit, AHiddenDigitPaintsNothingAndShowsItsSegmentsWhenShown) {
  digit.SetValue('4');
  digit.SetShift(1);
  EXPECT_EQ(digit.paints, 0);
  ASSERT_TRUE(ShowAndSettle(panel));
  EXPECT_GE(digit.paints, 1);
  digit.SetShift(0);
  const QImage image = panel.grab().toImage();
  EXPECT_EQ(At(image, Inside(brMiddle)), kOnBrush);
  EXPECT_EQ(At(image, Inside(brUp)), kOffBrush);
}

// ---- Pens and brushes -------------------------------------------------------------------

TEST_F(PaintedDigit, AColourChangeOfItsOwnPensAndBrushesRepaintsAShownDigitAtOnce) {
  digit.SetValue('1');
  ASSERT_TRUE(ShowAndSettle(panel));
  const QColor other(10, 20, 30);
  for (TDigitTool* tool : std::vector<TDigitTool*>{digit.OnPen(), digit.OffPen(), digit.OnBrush(), digit.OffBrush()}) {
    digit.paints = 0;
    if (auto* pen = qobject_cast<TDigitPen*>(tool)) pen->SetColor(other);
    if (auto* brush = qobject_cast<TDigitBrush*>(tool)) brush->SetColor(other);
    EXPECT_EQ(digit.paints, 1);
  }
  digit.paints = 0;
  digit.OffBrush()->SetColor(other);  // the colour it has
  QCoreApplication::processEvents();
  EXPECT_EQ(digit.paints, 0);
  EXPECT_EQ(At(panel.grab().toImage(), Inside(brUp)), other);
}

TEST_F(PaintedDigit, AGivenBrushIsPaintedWithAndFollowedUntilReleased) {
  digit.SetValue('1');
  ASSERT_TRUE(ShowAndSettle(panel));
  TDigitBrush* own = digit.OnBrush();
  TDigitBrush given(QColor(250, 0, 250));

  digit.paints = 0;
  digit.SetOnBrush(&given);
  EXPECT_EQ(digit.paints, 1);
  EXPECT_EQ(digit.OnBrush(), &given);
  EXPECT_EQ(At(panel.grab().toImage(), Inside(brRightUp)), QColor(250, 0, 250));

  digit.paints = 0;
  digit.SetOnBrush(&given);
  own->SetColor(QColor(1, 2, 3));  // no longer painted with
  QCoreApplication::processEvents();
  EXPECT_EQ(digit.paints, 0);

  given.SetColor(QColor(0, 250, 250));
  EXPECT_EQ(digit.paints, 1);

  // Held by a second property, it is still followed when the first lets go.
  digit.SetOffBrush(&given);
  digit.SetOnBrush(nullptr);
  EXPECT_EQ(digit.OnBrush(), own);
  digit.paints = 0;
  given.SetColor(QColor(7, 7, 7));
  EXPECT_EQ(digit.paints, 1);
  digit.paints = 0;
  own->SetColor(QColor(4, 5, 6));
  EXPECT_EQ(digit.paints, 1);
}

TEST_F(PaintedDigit, ADestroyedGivenPenGivesTheDigitItsOwnBack) {
  digit.SetValue('1');
  ASSERT_TRUE(ShowAndSettle(panel));
  TDigitPen* own = digit.OffPen();
  auto given = std::make_unique<TDigitPen>(QColor(9, 9, 9));
  digit.SetOffPen(given.get());
  EXPECT_EQ(digit.OffPen(), given.get());

  digit.paints = 0;
  given.reset();
  EXPECT_EQ(digit.paints, 1);
  EXPECT_EQ(digit.OffPen(), own);
  digit.paints = 0;
  own->SetColor(QColor(3, 3, 3));
  EXPECT_EQ(digit.paints, 1);
}

TEST(DigitTools, AGivenPenThatIsAChildOfTheDigitDiesWithIt) {
  auto* digit = new TDigit;
  auto* pen = new TDigitPen(Qt::red, digit);
  digit->SetOnPen(pen);
  QPointer<TDigitPen> watch(pen);
  delete digit;
  EXPECT_TRUE(watch.isNull());
}

// ---- Mouse ------------------------------------------------------------------------------

class MoveCounter : public QWidget {
 public:
  int moves = 0;

 protected:
  void mouseMoveEvent(QMouseEvent*) override { ++moves; }
};

QMouseEvent Move(QPointF at, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys) {
  return QMouseEvent(QEvent::MouseMove, at, at + QPointF(100, 100), Qt::NoButton, buttons, keys);
}

TEST(DigitMouse, AMoveGoesToTheHandlerWithSenderShiftStateAndPosition) {
  MoveCounter parent;
  TDigit digit(&parent);
  std::vector<std::tuple<TDigit*, Qt::KeyboardModifiers, Qt::MouseButtons, int, int>> calls;
  digit.SetOnMouseMove([&](TDigit* sender, TShiftState shift, int x, int y) {
    calls.emplace_back(sender, shift.Keys, shift.Buttons, x, y);
  });
  QMouseEvent move = Move({5, 7}, Qt::LeftButton | Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier);
  QApplication::sendEvent(&digit, &move);

  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_tuple(&digit, Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier),
                                      Qt::MouseButtons(Qt::LeftButton | Qt::RightButton), 5, 7));
  EXPECT_EQ(parent.moves, 0);
}

TEST(DigitMouse, WithoutAHandlerAMoveIsDropped) {
  MoveCounter parent;
  TDigit digit(&parent);
  // A button held, or Qt would drop the move at the parent, which tracks no moves.
  QWidget plain(&parent);  // shows that an untaken move reaches the parent
  QMouseEvent over_plain = Move({1, 1}, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&plain, &over_plain);
  ASSERT_EQ(parent.moves, 1);

  QMouseEvent over_digit = Move({1, 1}, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&digit, &over_digit);
  EXPECT_TRUE(over_digit.isAccepted());
  EXPECT_EQ(parent.moves, 1);
  EXPECT_TRUE(digit.hasMouseTracking());
}

}  // namespace
