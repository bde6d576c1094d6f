// The reading display on real digit controls: three rows of five digits and a unit
// label, as the readings page has them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPalette>
#include <QWidget>
#include <array>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

#include "readings/ReadingLook.h"
#include "readings/ReadingRow.h"
#include "tests/controls/counting_digit.h"

using namespace orlenta;
using orlenta::testing::CountingDigit;
using orlenta::testing::ShowAndSettle;

namespace {

// What a digit holds: its character, segments and point flag.
struct DigitState {
  char value;
  // The segment byte, which includes the point: a 2 with its point lit is 0x5D | 0x80.
  std::uint8_t bars;
  bool dp;
  friend bool operator==(const DigitState&, const DigitState&) = default;
};

// Places fifteen digits and three labels on a real window and plugs them into a TReadingRows as
// plain pointers, while the fixture keeps ownership. The helpers count rows from 1, as ShowValue
// and ClearRow do, but the arrays count from 0. Position 0 is the sign.
class ReadingRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Apart from each other, so that a repaint of one control paints no other.
    window.resize(400, 300);
    for (int r = 0; r < 3; ++r) {
      for (int p = 0; p <= 4; ++p) {
        auto& digit = digits[r][p];
        digit = std::make_unique<CountingDigit>(&window);
        SetUpReadingDigit(*digit);
        // A digit is 57 by 81 pixels, so steps of 60 and 90 leave gaps of 3 and 9 pixels.
        digit->move(10 + 60 * p, 10 + 90 * r);
      }
      labels[r] = std::make_unique<QLabel>(QStringLiteral("мА"), &window);
      labels[r]->setGeometry(320, 10 + 90 * r, 60, 40);
      // Sign first, then positions 1 to 4.
      rows.Rows[r] = {
          digits[r][0].get(),
          {digits[r][1].get(), digits[r][2].get(), digits[r][3].get(), digits[r][4].get()},
          labels[r].get()};
    }
    ASSERT_TRUE(ShowAndSettle(window));
    // Showing the window paints the digits, so the counts are set to zero only after it has
    // settled.
    ResetPaints();
  }

  CountingDigit& Digit(int row, int position) { return *digits[row - 1][position]; }

  DigitState State(int row, int position) {
    const TDigit& d = Digit(row, position);
    return {d.Value(), d.Bars().Byte(), d.dp()};
  }

  // The five characters of a row, a "." after each digit with its point lit.
  std::string Shown(int row) {
    std::string text;
    for (int position = 0; position <= 4; ++position) {
      text += Digit(row, position).Value();
      // Goes by the lit segment and not by the dp flag, so the text has a point only where one is
      // seen.
      if (Digit(row, position).Bars().Contains(brPoint)) text += '.';
    }
    return text;
  }

  void ResetPaints() {
    for (auto& row : digits)
      for (auto& digit : row) digit->paints = 0;
  }

  int Paints() {
    // Delivers repaints that Qt has put off, so that they are counted as well.
    QCoreApplication::processEvents();
    int paints = 0;
    for (auto& row : digits)
      for (auto& digit : row) paints += digit->paints;
    return paints;
  }

  std::array<std::array<DigitState, 5>, 3> States() {
    std::array<std::array<DigitState, 5>, 3> states{};
    for (int r = 1; r <= 3; ++r)
      for (int p = 0; p <= 4; ++p) states[r - 1][p] = State(r, p);
    return states;
  }

  // Must stay declared before the digits and labels. Members are destroyed in reverse order, so
  // the children go first and detach from the window; the other way round, the window would delete
  // them and the unique_ptrs would delete them again.
  QWidget window;
  std::array<std::array<std::unique_ptr<CountingDigit>, 5>, 3> digits;
  std::array<std::unique_ptr<QLabel>, 3> labels;
  TReadingRows rows;
};

TEST_F(ReadingRowsTest, DigitsHaveTheReadingsLook) {
  const TDigit& d = Digit(2, 3);
  EXPECT_EQ(d.size(), QSize(57, 81));
  EXPECT_EQ(d.Shift(), 0);
  EXPECT_EQ(State(2, 3), (DigitState{' ', 0x00, false}));
  EXPECT_EQ(d.OnPen()->Color(), QColor(0, 128, 0));
  EXPECT_EQ(d.OnBrush()->Color(), QColor(0, 128, 0));
  EXPECT_EQ(d.OffPen()->Color(), QColor(Qt::white));
  // Compared with the digit's own palette, because the button colour depends on the platform
  // style.
  EXPECT_EQ(d.OffBrush()->Color(), d.palette().color(QPalette::Button));
}

class EachRow : public ReadingRowsTest, public ::testing::WithParamInterface<int> {};

TEST_P(EachRow, ShowValueWritesSignDigitsAndPointOfThatRowOnly) {
  const int row = GetParam();
  rows.ClearRow(static_cast<std::uint8_t>(row));
  // Taken after the clearing, so any later difference in the other rows comes from ShowValue.
  const auto before = States();
  rows.ShowValue(static_cast<std::uint8_t>(row), 1, -12.34f);
  EXPECT_EQ(Shown(row), "-12.34");
  // Dp 1 puts the point after position 2, so this digit must have both the flag and the 0x80 bit.
  EXPECT_EQ(State(row, 2), (DigitState{'2', 0x5D | 0x80, true}));
  for (int other = 1; other <= 3; ++other) {
    if (other != row) {
      EXPECT_EQ(States()[other - 1], before[other - 1]) << "row " << other;
    }
  }
}

TEST_P(EachRow, ClearRowAfterAReadingLeavesNothingLit) {
  const int row = GetParam();
  rows.ClearRow(static_cast<std::uint8_t>(row));
  rows.ShowValue(static_cast<std::uint8_t>(row), 2, 12.3f);
  ASSERT_EQ(Shown(row), "  12.3");
  // The first ClearRow has already emptied the label. Without new text here, the last check would
  // pass even if the second ClearRow left the label alone.
  labels[row - 1]->setText(QStringLiteral("°C"));

  rows.ClearRow(static_cast<std::uint8_t>(row));
  for (int position = 0; position <= 4; ++position) {
    EXPECT_EQ(State(row, position), (DigitState{' ', 0x00, false})) << "position " << position;
  }
  EXPECT_TRUE(labels[row - 1]->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Rows, EachRow, ::testing::Values(1, 2, 3));

struct PointCase {
  std::uint8_t Dp;
  double value;
  // The row as Shown gives it: the sign, then four characters, with a "." after the digit whose
  // point is lit.
  const char* shown;
};

void PrintTo(const PointCase& c, std::ostream* out) {
  *out << "Dp " << int{c.Dp} << ": \"" << c.shown << '"';
}

class FirstValueAfterClearing : public ReadingRowsTest,
                                public ::testing::WithParamInterface<PointCase> {};

// The point is lit only because the row was blank: its digit's character changes.
TEST_P(FirstValueAfterClearing, LightsThePointAndTheSameValueAgainRepaintsNothing) {
  const PointCase& c = GetParam();
  rows.ClearRow(2);
  rows.ShowValue(2, c.Dp, c.value);
  EXPECT_EQ(Shown(2), c.shown);

  // Drops the paints of the first ShowValue, so that what is counted next comes from repeating the
  // value.
  ResetPaints();
  rows.ShowValue(2, c.Dp, c.value);
  EXPECT_EQ(Paints(), 0);
  EXPECT_EQ(Shown(2), c.shown);
}

// Dp 0 to 3 light the point at position Dp + 1, and Dp 4 lights none.
INSTANTIATE_TEST_SUITE_P(Points, FirstValueAfterClearing,
                         ::testing::Values(PointCase{0, 0.123f, " 0.123"},
                                           PointCase{1, 0.0, "  0.00"},
                                           PointCase{2, -5.5f, "-  5.5"},
                                           PointCase{3, 0.0, "    0."},
                                           PointCase{4, 7.0, "    7"}));

TEST_F(ReadingRowsTest, ANewReadingRepaintsOnlyTheDigitsThatChange) {
  rows.ClearRow(1);
  rows.ShowValue(1, 2, 173.2f);
  ResetPaints();
  rows.ShowValue(1, 2, 173.5f);
  EXPECT_EQ(Shown(1), " 173.5");
  // Read before Paints runs the event loop, so the digit must have painted by the time ShowValue
  // returns. The total below then shows that no other digit painted.
  EXPECT_EQ(Digit(1, 4).paints, 1);
  EXPECT_EQ(Paints(), 1);
}

TEST_F(ReadingRowsTest, RowNumbersOutsideOneToThreeChangeNothing) {
  // Fills row 1 and gives it a label of its own, so a call that wrongly lands on that row is
  // noticed.
  rows.ShowValue(1, 1, 12.34f);
  labels[0]->setText(QStringLiteral("В"));
  const auto before = States();
  ResetPaints();
  // Rows count from 1, so 0 would fall before the first entry and 4 just past the last.
  for (int row : {0, 4, 255}) {
    rows.ShowValue(static_cast<std::uint8_t>(row), 0, 8.888);
    rows.ClearRow(static_cast<std::uint8_t>(row));
  }
  EXPECT_EQ(States(), before);
  EXPECT_EQ(Paints(), 0);
  EXPECT_EQ(labels[0]->text(), QStringLiteral("В"));
  EXPECT_EQ(labels[1]->text(), QStringLiteral("мА"));
  EXPECT_EQ(labels[2]->text(), QStringLiteral("мА"));
}

TEST_F(ReadingRowsTest, ARowNotFullyPluggedInIsLeftAlone) {
  // Unplugs the last digit of row 3. The fixture still owns that digit, so States can read it, and
  // the digits before the gap must not be written either.
  rows.Rows[2].Positions[3] = nullptr;
  const auto before = States();
  rows.ShowValue(3, 1, 12.34f);
  rows.ClearRow(3);
  EXPECT_EQ(States(), before);
  EXPECT_EQ(labels[2]->text(), QStringLiteral("мА"));
}

// The mark replaces the point too, and the next reading that fits brings it back.
TEST_F(ReadingRowsTest, AReadingThatDoesNotFitShowsDashesWithoutAPoint) {
  rows.ClearRow(3);
  rows.ShowValue(3, 1, 12.34f);
  // With Dp 1 two decimals are shown, so 123.4 would need the five digits 12340.
  rows.ShowValue(3, 1, 123.4f);
  EXPECT_EQ(Shown(3), " ----");
  // 0x08 alone means a dash without 0x80, so the point that 12.34 lit at position 2 must be gone.
  for (int position = 1; position <= 4; ++position) EXPECT_EQ(State(3, position).bars, 0x08);
  // The sign is kept for a reading that does not fit, which makes five dashes instead of four.
  rows.ShowValue(3, 1, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(Shown(3), "-----");
  rows.ShowValue(3, 1, 12.34f);
  EXPECT_EQ(Shown(3), " 12.34");
}

}  // namespace
