// The scale field of the Параметры page under the keyboard, on the real page: typed
// characters other than digits and the point are dropped, shortcuts work as in any
// field, and pasted text is taken only when it is a number.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <ostream>
#include <string>
#include <vector>

#include "config/ParamsPage.h"
#include "tests/support/box_watcher.h"  // readable QStrings in failed checks

using namespace orlenta;

namespace {

struct Stroke {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

struct KeysCase {
  const char* name;
  const char* text;       // in the field before
  const char* clipboard;  // before
  std::vector<Stroke> strokes;
  const char* text_after;
  const char* clipboard_after;
};

void PrintTo(const KeysCase& c, std::ostream* out) { *out << c.name; }

class ScaleFieldKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(ScaleFieldKeys, EditTheFieldAsExpected) {
  const KeysCase& c = GetParam();
  TParamsPage page;
  page.show();
  QLineEdit* edit = page.Edit7;
  edit->setFocus();
  edit->setText(QString::fromLatin1(c.text));
  QApplication::clipboard()->setText(QString::fromLatin1(c.clipboard));
  for (const Stroke& stroke : c.strokes) QTest::keyClick(edit, stroke.key, stroke.modifiers);
  EXPECT_EQ(edit->text(), QString::fromLatin1(c.text_after));
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(c.clipboard_after));
}

Stroke Ctrl(Qt::Key key) { return {key, Qt::ControlModifier}; }
const std::vector<Stroke> kSelectAll = {Ctrl(Qt::Key_A)};

std::vector<Stroke> After(std::vector<Stroke> strokes, const std::vector<Stroke>& more) {
  strokes.insert(strokes.end(), more.begin(), more.end());
  return strokes;
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, ScaleFieldKeys,
    ::testing::Values(
        KeysCase{"CtrlASelectsAllAndCtrlCCopies", "173.2", "x", After(kSelectAll, {Ctrl(Qt::Key_C)}), "173.2", "173.2"},
        KeysCase{"CtrlXCuts", "173.2", "x", After(kSelectAll, {Ctrl(Qt::Key_X)}), "", "173.2"},
        KeysCase{"CtrlZUndoesTheCut", "173.2", "x", After(kSelectAll, {Ctrl(Qt::Key_X), Ctrl(Qt::Key_Z)}), "173.2",
                 "173.2"},
        KeysCase{"APastedNumberIsTaken", "", "12.5", {Ctrl(Qt::Key_V)}, "12.5", "12.5"},
        KeysCase{"APastedNumberReplacesTheSelection", "2007", "12.5", After(kSelectAll, {Ctrl(Qt::Key_V)}), "12.5",
                 "12.5"},
        KeysCase{"PastedTextIsRefused", "2007", "abc", After(kSelectAll, {Ctrl(Qt::Key_V)}), "2007", "abc"},
        KeysCase{"ATypedLetterIsDropped", "12", "x", {{Qt::Key_A}}, "12", "x"},
        KeysCase{"ATypedDigitAndThePointAreTaken", "12", "x", {{Qt::Key_Period}, {Qt::Key_5}}, "12.5", "x"},
        KeysCase{"ALetterWithMetaTypesNothing", "12", "x", {{Qt::Key_B, Qt::MetaModifier}}, "12", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
