// The port dialog on its own: what it shows, the choice it takes from its fields when
// it closes, and a port that refuses the choice keeping it open.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "app/Unit1.h"
#include "tests/support/box_watcher.h"

using namespace orlenta;
using orlenta::testing::BoxWatcher;
using orlenta::testing::RunUntil;

namespace orlenta {
// GoogleTest finds this by argument-dependent lookup, so it stands in the namespace of the
// settings type; a failed comparison then reads "COM3 at 9600".
void PrintTo(const TPortSettings& s, std::ostream* out) { *out << "COM" << s.PortNum << " at " << s.BaudRate; }
}  // namespace orlenta

namespace {

// One way of closing: filled goes into the fields, edit changes them on the shown form, and chosen
// is both what the callback must receive and what Chosen() must return afterwards.
struct CloseCase {
  const char* name;
  TPortSettings filled;
  std::function<void(TForm1&)> edit;
  TPortSettings chosen;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class PortDialogCloses : public ::testing::TestWithParam<CloseCase> {};

TEST_P(PortDialogCloses, WithTheChoiceItHasApplied) {
  const CloseCase& c = GetParam();
  BoxWatcher boxes;
  std::vector<TPortSettings> applied;
  TForm1 form([&](const TPortSettings& s) { applied.push_back(s); });
  form.Fill(c.filled);
  EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("COM%1").arg(c.filled.PortNum));
  EXPECT_EQ(form.ComboBox2->currentText(), QString::number(c.filled.BaudRate));
  // The settings must come back unchanged before any edit, even port 12, which has no entry in the
  // list.
  EXPECT_EQ(form.Chosen(), c.filled);
  form.show();
  c.edit(form);
  form.close();
  EXPECT_FALSE(form.isVisible());
  // Exactly one call: closing applies the choice even when nothing was edited, and does not apply
  // it twice.
  EXPECT_EQ(applied, std::vector<TPortSettings>{c.chosen});
  EXPECT_EQ(form.Chosen(), c.chosen);
  EXPECT_TRUE(boxes.Seen().empty());
}

// A speed with a leading $ is read as hexadecimal: $12C0 is 4096 + 512 + 192 = 4800.
INSTANTIATE_TEST_SUITE_P(
    Fields, PortDialogCloses,
    ::testing::Values(
        CloseCase{"PickedEntries",
                  {3, 9600},
                  [](TForm1& f) {
                    // Indexes count from zero, so entry 1 is COM2; speed entry 2 is 4800.
                    f.ComboBox1->setCurrentIndex(1);
                    f.ComboBox2->setCurrentIndex(2);
                  },
                  {2, 4800}},
        CloseCase{
            "TypedEntryTextSelectsTheEntry", {3, 9600}, [](TForm1& f) { f.ComboBox1->setEditText("com6"); }, {6, 9600}},
        CloseCase{"APortBeyondTheListIsKept", {12, 2400}, [](TForm1&) {}, {12, 2400}},
        CloseCase{"TextThatIsNoEntryKeepsThePort",
                  {3, 9600},
                  [](TForm1& f) { f.ComboBox1->setEditText("/dev/ttyS0"); },
                  {3, 9600}},
        CloseCase{"ATypedSpeed", {3, 9600}, [](TForm1& f) { f.ComboBox2->setEditText("19200"); }, {3, 19200}},
        CloseCase{"AHexadecimalSpeed", {3, 9600}, [](TForm1& f) { f.ComboBox2->setEditText("$12C0"); }, {3, 4800}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortDialog, APortThatRefusesTheChoiceKeepsTheDialogOpen) {
  BoxWatcher boxes;
  std::vector<TPortSettings> offered;
  TForm1 form([&](const TPortSettings& s) {
    // The offer is recorded before the throw, so the refused choice is counted too; only the first
    // offer is refused, which lets the second close succeed.
    offered.push_back(s);
    if (offered.size() == 1) throw std::runtime_error("COM5 is busy");
  });
  form.Fill({3, 9600});
  form.show();
  form.ComboBox1->setCurrentIndex(4);
  form.close();
  ASSERT_TRUE(RunUntil([&] { return !boxes.BoxOpen(); }, 2000));
  EXPECT_TRUE(form.isVisible());
  ASSERT_EQ(boxes.Seen().size(), 1u);
  // The box ends the exception's text with a full stop of its own.
  EXPECT_EQ(boxes.Seen()[0].text, "COM5 is busy.");
  EXPECT_EQ(boxes.Seen()[0].title, "ORLENTA");

  // Only the speed is edited; port 5 must still stand in the fields from the refused attempt.
  form.ComboBox2->setEditText("2400");
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(offered, (std::vector<TPortSettings>{{5, 9600}, {5, 2400}}));
  EXPECT_EQ(form.Chosen(), (TPortSettings{5, 2400}));
}

}  // namespace
