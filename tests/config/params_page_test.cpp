// The "Параметры" page through the real window against the simulated device: every
// read fills its fields, every write changes the device, and the frames are exact.
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "config/Cp1251.h"
#include "config/ParamsPage.h"
#include "protocol/scale_format.h"
#include "protocol/typeCMD.h"
#include "tests/support/app_fixture.h"

using namespace orlenta;
using orlenta::testing::RunUntil;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Works the page as a user would and checks both ends: Press clicks a button, Payload shows what
// the page last built, SimField what the device then holds.
class ParamsPageTest : public orlenta::testing::AppFixture {
 protected:
  TParamsPage& Page() { return *z_->TabPar; }

  // Uses at(), so a misspelled field name throws instead of comparing with an empty string.
  std::string SimField(const std::string& name, std::optional<std::uint16_t> address = std::nullopt) {
    return sim_.State(address).at(name);
  }

  // Presses a button and waits until its exchange is over.
  void Press(QPushButton* button) {
    // A failed ASSERT leaves only this helper: the test records a timeout as a failure and goes on
    // with the next line.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
  }

  Bytes Payload() const {
    // ReqLen counts the whole frame: 3 bytes of address and code, the payload, 2 of CRC. A
    // one-byte write has ReqLen 6, which leaves the byte at index 3.
    const std::uint8_t len = z_->Query()->ReqLen;
    return Bytes(z_->Query()->TxFrame.begin() + 3, z_->Query()->TxFrame.begin() + len - 2);
  }
};

TEST_F(ParamsPageTest, ReadsFillTheFieldsFromTheDevice) {
  StartOnSim();
  Sim("set serial 12000");
  Sim("set year 2007");
  Sim("set params 2");
  Sim("set brightness 4");
  Sim("set min 15");
  Sim("set max 115");
  Sim("set level 1");
  Sim("set scale1 173.2");
  Sim("set unit1 4");
  Sim("set dp1 2");
  Sim("set text \"Щит №5\"");

  Press(Page().BitBtn3);
  EXPECT_EQ(Page().Edit2->text(), "0");
  Press(Page().BitBtn5);
  EXPECT_EQ(Page().Edit3->text(), "12000");
  EXPECT_EQ(Page().Edit4->text(), "2007");
  EXPECT_EQ(Page().Edit5->text(), "2");
  Press(Page().BitBtn9);
  EXPECT_EQ(Page().TrackBar1->value(), 1);  // 4 modulo 3
  Press(Page().BitBtn13);
  EXPECT_EQ(Page().Edit12->text(), "15");
  Press(Page().BitBtn15);
  EXPECT_EQ(Page().Edit11->text(), "115");
  Press(Page().BitBtn17);
  EXPECT_EQ(Page().ComboBox1->currentText(), "Удвоенный");
  Press(Page().BitBtn7);
  EXPECT_EQ(Page().Edit7->text(), "173.2");
  EXPECT_EQ(Page().ei1->currentText(), "ВАР");
  Press(Page().BitBtn11);
  // Six characters and 58 spaces make up the 64 the device keeps: a read leaves the padding in the
  // field.
  EXPECT_EQ(Page().Edit9->text(), QStringLiteral("Щит №5") + QString(58, ' '));
  EXPECT_TRUE(boxes_.Seen().empty());
}

TEST_F(ParamsPageTest, TheAddressIsReadFromTheHeadOfTheReply) {
  StartOnSim({"--address", "300"});
  z_->EditAdr->setFocus();
  z_->EditAdr->setText("300");
  Press(Page().BitBtn3);  // the button takes the focus, and the number with it
  // 300 is 0x012C, and the address goes out low byte first.
  EXPECT_EQ(z_->Query()->TxFrame[0], 0x2C);
  EXPECT_EQ(z_->Query()->TxFrame[1], 0x01);
  EXPECT_EQ(Page().Edit2->text(), "300");
}

// One write button and what it must do. The cases are made before any window exists, so the fields
// and the button are reached through functions that get the page once the test has started it.
struct WriteCase {
  const char* name;
  std::function<void(TParamsPage&)> fill;
  std::function<QPushButton*(TParamsPage&)> button;
  Bytes payload;
  std::vector<std::pair<std::string, std::string>> device;  // state fields after the write
};

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Writes : public ParamsPageTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(Writes, SendTheExactPayloadAndChangeTheDevice) {
  StartOnSim();
  const WriteCase& c = GetParam();
  c.fill(Page());
  Press(c.button(Page()));
  EXPECT_EQ(Payload(), c.payload);
  EXPECT_TRUE(boxes_.Seen().empty());
  for (const auto& [field, value] : c.device) EXPECT_EQ(SimField(field), value) << field;
}

// resize both pads and cuts: a short head is filled up with spaces to 64 bytes, a longer one loses
// its end.
Bytes InfoPayload(const std::string& head) {
  Bytes bytes(head.begin(), head.end());
  bytes.resize(64, 0x20);
  return bytes;
}

// Two upper-case digits a byte without separators, the form in which the device's info field is
// set and compared.
std::string Hex(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Limits of the one-byte fields: a minimum of 300 is 0x12C and goes out as 0x2C, 44; a combo box
// with nothing selected has index -1 and goes out as 255.
INSTANTIATE_TEST_SUITE_P(
    Groups, Writes,
    ::testing::Values(
        WriteCase{"Characteristics",
                  [](TParamsPage& p) {
                    // The payload is the number from Edit8, the scale as a big-endian float (173.2
                    // is 43 2D 33 33), the unit code, here the index plus 1, and dp, 3 minus the
                    // decimals typed: 3 - 1 = 2.
                    p.Edit8->setText("1");
                    p.Edit7->setText("173.2");
                    p.ei1->setCurrentIndex(0);
                  },
                  [](TParamsPage& p) { return p.BitBtn8; }, Bytes{0x01, 0x43, 0x2D, 0x33, 0x33, 0x01, 0x02},
                  {{"scale1", "173.2"}, {"unit1", "1"}, {"dp1", "2"}}},
        WriteCase{"CharacteristicsWithoutPoint",
                  [](TParamsPage& p) {
                    // No decimals typed gives dp 3, and index 12 gives unit code 13.
                    p.Edit8->setText("2");
                    p.Edit7->setText("2007");
                    p.ei1->setCurrentIndex(12);
                  },
                  [](TParamsPage& p) { return p.BitBtn8; }, Bytes{0x02, 0x44, 0xFA, 0xE0, 0x00, 13, 0x03},
                  {{"scale2", "2007"}, {"unit2", "13"}, {"dp2", "3"}}},
        WriteCase{"MinSetpointKeepsTheLowByte", [](TParamsPage& p) { p.Edit12->setText("300"); },
                  [](TParamsPage& p) { return p.BitBtn14; }, Bytes{44}, {{"min", "44"}}},
        WriteCase{"MaxSetpoint", [](TParamsPage& p) { p.Edit11->setText("110"); },
                  [](TParamsPage& p) { return p.BitBtn16; }, Bytes{110}, {{"max", "110"}}},
        WriteCase{"Brightness", [](TParamsPage& p) { p.TrackBar1->setValue(2); },
                  [](TParamsPage& p) { return p.BitBtn10; }, Bytes{2}, {{"brightness", "2"}}},
        WriteCase{"OutputLevel", [](TParamsPage& p) { p.ComboBox1->setCurrentIndex(1); },
                  [](TParamsPage& p) { return p.BitBtn18; }, Bytes{1}, {{"level", "1"}}},
        WriteCase{"OutputLevelNoneSelected", [](TParamsPage& p) { p.ComboBox1->setCurrentIndex(-1); },
                  [](TParamsPage& p) { return p.BitBtn18; }, Bytes{255}, {{"level", "255"}}},
        WriteCase{"InfoTextIsPaddedWithSpaces", [](TParamsPage& p) { p.Edit9->setText("abc"); },
                  [](TParamsPage& p) { return p.BitBtn12; }, InfoPayload("abc"),
                  {{"info", Hex(InfoPayload("abc"))}}},
        WriteCase{"InfoTextIsCutAfterSixtyFour",
                  [](TParamsPage& p) { p.Edit9->setText(QString(70, 'x')); },
                  [](TParamsPage& p) { return p.BitBtn12; }, Bytes(64, 'x'), {{"info", Hex(Bytes(64, 'x'))}}},
        WriteCase{"InfoTextInCodePage1251", [](TParamsPage& p) { p.Edit9->setText("абв"); },
                  [](TParamsPage& p) { return p.BitBtn12; }, InfoPayload("\xE0\xE1\xE2"),
                  {{"info", Hex(InfoPayload("\xE0\xE1\xE2"))}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddressWriteCase {
  const char* text;
  Bytes payload;
  const char* new_address;
};

class AddressWrites : public ParamsPageTest, public ::testing::WithParamInterface<AddressWriteCase> {};

TEST_P(AddressWrites, MoveTheDevice) {
  StartOnSim();
  Page().Edit2->setText(GetParam().text);
  Press(Page().BitBtn4);
  EXPECT_EQ(Payload(), GetParam().payload);
  // The whole list is compared, so the device must have left its old address as well as taken the
  // new one.
  EXPECT_EQ(sim_.Command("devices"), std::string("ok ") + GetParam().new_address);
}

// 70000 is 0x11170; the two bytes sent keep 0x1170, which is 70000 - 65536 = 4464.
INSTANTIATE_TEST_SUITE_P(Texts, AddressWrites,
                         ::testing::Values(AddressWriteCase{"300", {0x2C, 0x01}, "300"},
                                           AddressWriteCase{"70000", {0x70, 0x11}, "4464"}));

TEST_F(ParamsPageTest, RepliesToWritesChangeNothingOnThePage) {
  StartOnSim();
  // The address the device already has, so the writes after this one still find it.
  Page().Edit2->setText("0");
  Page().Edit12->setText("20");
  Page().Edit7->setText("12.5");
  Page().ei1->setCurrentIndex(2);
  for (QPushButton* b : {Page().BitBtn4, Page().BitBtn14, Page().BitBtn8, Page().BitBtn10, Page().BitBtn18})
    Press(b);
  EXPECT_EQ(Page().Edit2->text(), "0");
  EXPECT_EQ(Page().Edit12->text(), "20");
  EXPECT_EQ(Page().Edit7->text(), "12.5");
  EXPECT_EQ(Page().ei1->currentIndex(), 2);
  EXPECT_EQ(Page().Edit3->text(), "12000");
  EXPECT_TRUE(boxes_.Seen().empty());
}

TEST_F(ParamsPageTest, NoUnitSelectedSendsNothing) {
  StartOnSim();
  Sim("set unit1 16");
  Press(Page().BitBtn7);
  EXPECT_EQ(Page().ei1->currentIndex(), -1);  // code 16 has no entry on this page
  EXPECT_EQ(Page().ei1->currentText(), "");
  const std::string before = SimField("scale1");
  Page().Edit7->setText("99.5");
  // A cleared frame shows whether the click built a request: byte 2, the command code, would no
  // longer be 0.
  z_->Query()->TxFrame.fill(0);
  QTest::mouseClick(Page().BitBtn8, Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(BoxTexts(), std::vector<QString>{"Неверно задана единица измерения "});
  EXPECT_EQ(boxes_.Seen()[0].title, "Ошибка");
  EXPECT_EQ(z_->Query()->TxFrame[2], 0);  // nothing built, nothing sent
  // Still the command of the read above: the unit is checked before a command is chosen.
  EXPECT_EQ(z_->Query()->CmdNo, ReadParamInfo);
  EXPECT_EQ(SimField("scale1"), before);
}

TEST_F(ParamsPageTest, AFieldThatIsNoNumberSendsNothing) {
  StartOnSim();
  Page().Edit12->setText("abc");
  z_->Query()->TxFrame.fill(0);
  QTest::mouseClick(Page().BitBtn14, Qt::LeftButton);
  // Waits for the box to close too, or the next click could come while it is open.
  ASSERT_TRUE(RunUntil([&] { return !boxes_.Seen().empty() && !boxes_.BoxOpen(); }, 2000));
  EXPECT_EQ(BoxTexts(), std::vector<QString>{"'abc' is not a valid integer value."});
  EXPECT_EQ(boxes_.Seen()[0].title, "ORLENTA");
  EXPECT_EQ(z_->Query()->TxFrame[2], 0);
  EXPECT_EQ(z_->Query()->CmdNo, WriteMinSetpoint);  // selected before the conversion failed

  // With a valid unit selected, the malformed scale is what stops this write.
  Page().ei1->setCurrentIndex(0);
  Page().Edit7->setText("1.2.3");
  QTest::mouseClick(Page().BitBtn8, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return boxes_.Seen().size() == 2 && !boxes_.BoxOpen(); }, 2000));
  EXPECT_EQ(boxes_.Seen()[1].text, "'1.2.3' is not a valid floating point value.");
  EXPECT_EQ(z_->Query()->CmdNo, WriteMinSetpoint);  // the scale is read before the command is chosen
}

TEST_F(ParamsPageTest, AWrongChecksumOrNoReplyLeavesEveryField) {
  StartOnSim();
  // Each fault spoils one exchange only, so it is set right before the click it is meant for.
  Sim("fault crc next 1");
  Press(Page().BitBtn5);
  Sim("fault noreply next 1");
  QTest::mouseClick(Page().BitBtn13, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return boxes_.Seen().size() == 2; }, 3000));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(BoxTexts(), (std::vector<QString>{"Ошибка контрольной суммы ! ", "Прибор не отвечает "}));
  EXPECT_EQ(Page().Edit3->text(), "12000");
  EXPECT_EQ(Page().Edit4->text(), "2007");
  EXPECT_EQ(Page().Edit5->text(), "1");
  EXPECT_EQ(Page().Edit12->text(), "");
}

TEST_F(ParamsPageTest, InfoTextEndsAtTheFirstZeroByte) {
  StartOnSim();
  Bytes info = InfoPayload("AB");
  // A zero after AB, then a C: neither the C nor the spaces behind it may show.
  info[2] = 0;
  info[3] = 'C';
  Sim("set info " + Hex(info));
  Press(Page().BitBtn11);
  EXPECT_EQ(Page().Edit9->text(), "AB");
}

TEST_F(ParamsPageTest, ACharacterTheDeviceCannotShowGoesOutAsAQuestionMark) {
  StartOnSim();
  Page().Edit9->setText(QStringLiteral("ток ✓"));
  Press(Page().BitBtn12);
  EXPECT_EQ(Payload(), InfoPayload("\xF2\xEE\xEA ?"));
  EXPECT_EQ(Page().Edit9->text(), QStringLiteral("ток ?"));
}

TEST_F(ParamsPageTest, ScaleFieldTakesDigitsAndThePointOnly) {
  StartOnSim();
  QLineEdit* edit = Page().Edit7;
  edit->clear();
  edit->setFocus();
  // Kept are 1, 2, the point, 3 and 5; the letters, comma, space and minus are dropped.
  QTest::keyClicks(edit, "1a2,.x3 -5");
  EXPECT_EQ(edit->text(), "12.35");
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), "12.3");
  edit->insert("9z");  // pasted text is held to the same rule
  EXPECT_EQ(edit->text(), "12.3");
  edit->insert("4");
  EXPECT_EQ(edit->text(), "12.34");
}

TEST_F(ParamsPageTest, TheLargestScaleIsWrittenBackAsItIsShown) {
  StartOnSim();
  Sim("set scale1 3.4028234663852886e38");  // the largest float
  Sim("set unit1 1");
  Sim("set dp1 0");
  Press(Page().BitBtn7);
  // Rounded to 8 digits it is a little above the largest float, and still writes as it.
  ASSERT_EQ(Page().Edit7->text(), "3.4028235e+38");
  // Puts another value in the device, so that only a successful write can bring the largest one
  // back.
  Sim("set scale1 1");
  Press(Page().BitBtn8);
  EXPECT_TRUE(boxes_.Seen().empty());
  EXPECT_EQ(SimField("scale1"), "3.4028235e+38");
}

struct ScaleCase {
  // Some cases go through float first, as 173.2f widened to double is not exactly 173.2 and must
  // still print so.
  double value;
  std::uint8_t dp;
  const char* text;
};

class ScaleShown : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleShown, WithThreeMinusDpDecimals) {
  EXPECT_EQ(FormatScale(GetParam().value, GetParam().dp), GetParam().text);
}

// A dp of 3 or more gives no decimals. At most 8 digits count: 123456.789 becomes 123456.79 and is
// filled up to three decimals with a 0, and 123456789 turns to an exponent. A value that rounds to
// zero loses its minus.
INSTANTIATE_TEST_SUITE_P(
    Values, ScaleShown,
    ::testing::Values(ScaleCase{static_cast<double>(173.2f), 2, "173.2"}, ScaleCase{2007, 3, "2007"},
                      ScaleCase{static_cast<double>(1.234f), 0, "1.234"}, ScaleCase{static_cast<double>(12.34f), 1, "12.34"},
                      ScaleCase{2007, 5, "2007"}, ScaleCase{2007, 255, "2007"}, ScaleCase{5, 0, "5.000"},
                      ScaleCase{-2.5, 2, "-2.5"}, ScaleCase{123456.789, 0, "123456.790"},
                      ScaleCase{123456789.0, 3, "1.2345679e+08"}, ScaleCase{-0.0001, 1, "0.00"}));

TEST(Cp1251, RoundTripsCyrillicAndMarksWhatItCannotHold) {
  const TEncoded encoded = ToCp1251(QStringLiteral("Ёжик №1 ✓"));
  // The 1 is written \x31 because a plain 1 after \xB9 would be taken into that escape.
  EXPECT_EQ(encoded.Bytes, QByteArray("\xA8\xE6\xE8\xEA \xB9\x31 ?"));
  EXPECT_EQ(encoded.Replaced, 1);
  EXPECT_EQ(FromCp1251(QByteArray("\xCF\xF0\xE8\xE1\xEE\xF0")), QStringLiteral("Прибор"));
}

}  // namespace
