// Device replies through HandleReply into the real main window: the readers of the
// "Параметры" page, the readings cycle and the digits, wired as start-up wires them.
//
// The input: one set-up byte, then steps. Set-up: bits 0-2 tick "Пар.1" to "Пар.3",
// bits 3-4 pick the pause text, bit 5 presses "Чтение показаний". Each step: a step
// byte, then the reply's bytes (as many as the request set up last expects; missing
// ones are zero). Step byte: bits 6-7 what happens before the reply (0 nothing, 1 a
// button sets up the request of command bits 0-3, 2 traffic stops, 3 the pause runs
// out), bit 5 the reply gets a correct CRC.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QSlider>
#include <QStringDecoder>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/main.h"
#include "config/ParamsPage.h"
#include "protocol/scale_format.h"
#include "link/ReplyDispatch.h"
#include "protocol/typeCMD.h"
#include "monitor/FrameDecode.h"
#include "readings/ReadingsPage.h"
#include "protocol/units.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/independent.h"
#include "ui/Support.h"

using namespace orlenta;
using orlenta::fuzz::TInput;
using orlenta::fuzz::ExpectReading;

namespace {

// Every request the window sends ends here instead of on a port.
class TRecordingLine : public TLine {
 public:
  void DiscardInput() override {}
  void DiscardOutput() override {}
  void WriteBlock(const std::uint8_t* data, std::size_t len) override { Last.assign(data, data + len); }
  void StartReplyTimeout() override {}

  std::vector<std::uint8_t> Last;
};

// Closes each message box once its own event loop runs, and counts them: a box never
// blocks the run, and a step that should open none is caught opening one.
class TBoxCloser : public QObject {
 public:
  int Shown = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(watched)) {
        ++Shown;
        QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
      }
    }
    return false;
  }
};

struct TPause {
  const char* Text;
  bool Valid;
  bool Zero;  // no pause at all: the next request goes out from the value's own step
};
// Read anew for every value: a number, zero, a negative one, no number.
constexpr TPause kPauses[] = {{"100", true, false}, {"0", true, true}, {"-1", false, false}, {"1z", false, false}};

Tz* window = nullptr;
TRecordingLine* line = nullptr;
TBoxCloser* boxes = nullptr;
// The code page's characters by byte, from Qt's own decoder; 0x98 has none there and
// reads as U+0098.
std::array<QChar, 256> cp1251_chars;

void MakeWindow() {
  static int argc = 1;
  static char name[] = "device_reply_fuzz";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    static char runtime[] = "/tmp/orlenta-fuzz-XDG-XXXXXX";
    if (mkdtemp(runtime)) {
      qputenv("XDG_RUNTIME_DIR", runtime);
      std::atexit([] { QDir(QString::fromLocal8Bit(runtime)).removeRecursively(); });
    }
  }
  new QApplication(argc, argv);
  boxes = new TBoxCloser;
  qApp->installEventFilter(boxes);

  for (int b = 0; b < 256; ++b) {
    QStringDecoder decode("windows-1251");
    const char byte = static_cast<char>(b);
    const QString one = decode(QByteArrayView(&byte, 1));
    cp1251_chars[b] = b == 0x98 ? QChar(0x98) : one.front();
  }

  window = new Tz;
  // Start-up as the window runs it, in a folder of its own: no settings file there, so
  // it stops after the routes are wired, at the load, as it does for a first run.
  const QString here = QDir::currentPath();
  char scratch[] = "/tmp/orlenta-fuzz-start-XXXXXX";
  QDir start(QString::fromLocal8Bit(mkdtemp(scratch)));
  QDir::setCurrent(start.path());
  RunHandler([] { window->FormActivate(); });
  QDir::setCurrent(here);
  start.removeRecursively();
  FUZZ_CHECK(window->Query() != nullptr, "start-up made no query object");
  line = new TRecordingLine;
  window->Query()->SetLine(line);
}

// What the window shows and the cycle keeps, everything a reply step may change.
struct TShown {
  QString Address, Serial, Year, Count, Min, Max, Scale, Text, UnitText, LevelText;
  int Brightness = 0, Unit = 0, Level = 0;
  std::array<QString, 3> Labels;
  std::array<std::string, 3> Digits;  // sign and four characters
  std::array<std::array<bool, 4>, 3> Points{};
  std::uint8_t Mode = 0, CurParam = 0;
  std::array<std::pair<int, int>, 4> Infos{};  // Dp and unit of parameters 1 to 3
  bool TimerActive = false;

  bool operator==(const TShown&) const = default;
};

TShown Look() {
  const TParamsPage& page = *window->TabPar;
  TShown s;
  s.Address = page.Edit2->text();
  s.Serial = page.Edit3->text();
  s.Year = page.Edit4->text();
  s.Count = page.Edit5->text();
  s.Min = page.Edit12->text();
  s.Max = page.Edit11->text();
  s.Scale = page.Edit7->text();
  s.Text = page.Edit9->text();
  s.Brightness = page.TrackBar1->value();
  s.Unit = page.ei1->currentIndex();
  s.UnitText = page.ei1->currentText();
  s.Level = page.ComboBox1->currentIndex();
  s.LevelText = page.ComboBox1->currentText();
  const TReadingsPoller& poller = *window->Poller;
  s.Labels = {window->Label1->text(), window->Label2->text(), window->Label3->text()};
  for (int r = 0; r < 3; ++r) {
    const TReadingRowControls& row = window->TabPok->Rows.Rows[r];
    s.Digits[r] += row.Sign->Value();
    for (int p = 0; p < 4; ++p) {
      s.Digits[r] += row.Positions[p]->Value();
      s.Points[r][p] = row.Positions[p]->dp();
    }
  }
  s.Mode = poller.Mode;
  s.CurParam = poller.CurParam;
  for (int n = 1; n <= 3; ++n) s.Infos[n] = {poller.ParamInfos[n].Dp, poller.ParamInfos[n].Unit};
  s.TimerActive = window->TimerRepeat.isActive();
  return s;
}

std::string Describe(const TShown& s) {
  std::string out = "mode " + std::to_string(s.Mode) + " param " + std::to_string(s.CurParam) + " digits";
  for (const auto& d : s.Digits) out += " [" + d + "]";
  out += " scale '" + s.Scale.toStdString() + "' text '" + s.Text.toStdString() + "'";
  return out;
}

// The next ticked parameter after `after`, or 0 past the last one.
int NextTicked(int after) {
  for (int n = after + 1; n <= 3; ++n)
    if (window->Poller->ParamOn[n]) return n;
  return 0;
}

// The request the cycle just sent: its command and parameter, with a correct CRC.
void CheckCycleRequest(TCmd cmd, int param) {
  const std::vector<std::uint8_t>& sent = line->Last;
  FUZZ_CHECK(
      sent.size() == kCommands[cmd].ReqLen && sent[2] == kCommands[cmd].Code && sent[3] == param &&
          fuzz::CrcMatches(sent.data(), sent.size()),
      "the cycle did not ask for " + std::string(kCommands[cmd].Name) + " of parameter " + std::to_string(param));
  FUZZ_CHECK(window->Query()->CmdNo == cmd, "the query is not set up for the request sent");
}

QString InfoText(const std::uint8_t* rx) {
  QString text;
  for (int i = 0; i < 64 && rx[kDataStart + i] != 0; ++i) text += cp1251_chars[rx[kDataStart + i]];
  return text;
}

// What the accepted reply must change; rows of the cycle are checked apart.
void Expect(TShown& want, std::uint8_t cmd, std::uint8_t mode, const std::uint8_t* rx, const TPause& pause) {
  const TParamsPage& page = *window->TabPar;
  switch (cmd) {
    case ReadAddress:
      want.Address = QString::number(rx[0] | rx[1] << 8);
      return;
    case ReadBrightness:
      want.Brightness = rx[3] % 3;
      return;
    case ReadInfoText:
      want.Text = InfoText(rx);
      return;
    case ReadSerial:
      want.Year = QStringLiteral("20") + (rx[3] < 10 ? QStringLiteral("0") : QString()) + QString::number(rx[3]);
      want.Serial = QString::number(rx[4] * 256 + rx[5]);
      want.Count = QString::number(rx[6]);
      return;
    case ReadMinSetpoint:
      want.Min = QString::number(rx[3]);
      return;
    case ReadMaxSetpoint:
      want.Max = QString::number(rx[3]);
      return;
    case ReadOutputLevel:
      want.Level = rx[3] < 2 ? rx[3] : -1;
      want.LevelText = want.Level < 0 ? QString() : page.ComboBox1->itemText(want.Level);
      return;
    case ReadParamInfo:
      if (mode == kModeReadingInfo) {
        const int cur = want.CurParam;
        want.Infos[cur] = {rx[8], rx[7]};
        want.Labels[cur - 1] = QString::fromStdString(UnitLabel(rx[7]));
        const int next = NextTicked(cur);
        want.CurParam = static_cast<std::uint8_t>(next ? next : NextTicked(0));
        if (!next) want.Mode = kModePolling;
      } else {
        want.Unit = rx[7] >= 1 && rx[7] <= page.ei1->count() ? rx[7] - 1 : -1;
        want.UnitText = want.Unit < 0 ? QString() : page.ei1->itemText(want.Unit);
        want.Scale = QString::fromStdString(FormatScale(fuzz::WireFloat(rx + 3), rx[8]));
      }
      return;
    case ReadValue:
      if (mode == kModePolling) {
        const int row = want.CurParam - 1;
        const fuzz::ExpectedReading shown =
            ExpectReading(static_cast<std::uint8_t>(want.Infos[row + 1].first), fuzz::WireFloat(rx + 3));
        want.Digits[row] = shown.sign + shown.chars;
        for (int p = 0; p < 4; ++p) want.Points[row][p] = shown.point == p + 1;
        // No number stops the cycle, after the value is shown. With no pause the next
        // value request goes out at once, for the next ticked parameter.
        if (!pause.Valid) {
          want.Mode = kModeIdle;
        } else if (pause.Zero) {
          want.TimerActive = false;
          const int next = NextTicked(want.CurParam);
          want.CurParam = static_cast<std::uint8_t>(next ? next : NextTicked(0));
        } else {
          want.TimerActive = true;
        }
      }
      return;
    default:
      return;
  }
}

// One reply handed over as the worker hands it: an error raised in a step goes to the
// standard box.
void Reply(TInput& in, bool fix_crc, const TPause& pause) {
  TQuery& q = *window->Query();
  const std::uint8_t len = q.AnsLen;
  if (len < kFrameOverhead) return;  // no command set up yet
  std::vector<std::uint8_t> reply(len);
  for (std::uint8_t i = 0; i < len; ++i) reply[i] = in.Byte();
  if (fix_crc) fuzz::PutCrc(reply.data(), len - kCrcLen);
  const bool intact = fuzz::CrcMatches(reply.data(), len);

  // A step may set up the next request at once: what the reply answered is read first.
  const std::uint8_t cmd = q.CmdNo;
  const TShown before = Look();
  const std::uint8_t mode = window->Poller->Mode;
  const int boxes_before = boxes->Shown;
  const std::vector<std::uint8_t> sent_before = line->Last;
  // The verdict is told before any step runs, so it is known even when a step raises.
  std::optional<TOutcome> outcome;
  bool raised = false;
  try {
    HandleReply(q, reply, window->Link.Routes(), [&](TOutcome judged) { outcome = judged; });
  } catch (const std::exception& e) {
    raised = true;
    ShowStandardError(QString::fromStdString(e.what()));
  }
  FUZZ_CHECK(outcome && (*outcome == TOutcome::Accepted) == intact, "the reply check disagrees with the CRC");
  FUZZ_CHECK(boxes->Shown - boxes_before == (raised ? 1 : 0), "a box without an error, or an error without its box");

  // The monitor reads the same bytes and must come to the same verdict.
  TTrafficRow row;
  row.Direction = TDirection::Reply;
  row.CmdNo = cmd;
  row.Bytes = reply;
  const QStringList decoded = DecodeFrame(row);
  FUZZ_CHECK(
      !decoded.isEmpty() && decoded.back().startsWith(QStringLiteral("CRC:")) &&
          decoded.back().contains(QStringLiteral("не совпадает")) == !intact,
      "the monitor's CRC line disagrees with the reply check: " + decoded.join(QStringLiteral("; ")).toStdString());

  TShown want = before;
  if (intact) Expect(want, cmd, mode, reply.data(), pause);
  const TShown now = Look();
  FUZZ_CHECK(now == want, "shown after the reply: " + Describe(now) + "\n  expected: " + Describe(want));
  FUZZ_CHECK(raised == (intact && mode == kModePolling && cmd == ReadValue && !pause.Valid),
             "a reply step raised an error it should not, or missed one");

  // The cycle sends its next request at once after a characteristics reply, and after
  // a value when there is no pause.
  if (intact && mode == kModeReadingInfo && cmd == ReadParamInfo)
    CheckCycleRequest(want.Mode == kModePolling ? ReadValue : ReadParamInfo, want.CurParam);
  else if (intact && mode == kModePolling && cmd == ReadValue && pause.Zero)
    CheckCycleRequest(ReadValue, want.CurParam);
  else
    FUZZ_CHECK(line->Last == sent_before, "a request went out that no step sends");
}

// The pause after a value has run out: the timer's own slot.
void PauseOver() {
  if (!window->TimerRepeat.isActive()) return;
  const std::uint8_t cur = window->Poller->CurParam;
  const bool polling = window->Poller->Mode == kModePolling && window->Query()->Code == kCommands[ReadValue].Code;
  RunHandler([] { window->Poller->TimerRepeatTimer(); });
  FUZZ_CHECK(!window->TimerRepeat.isActive(), "the pause timer goes on after it ran out");
  if (!polling) return;
  const int next = NextTicked(cur) ? NextTicked(cur) : NextTicked(0);
  FUZZ_CHECK(window->Poller->CurParam == next, "the cycle did not move on to the next ticked parameter");
  CheckCycleRequest(ReadValue, next);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeWindow();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TInput in(data, size);
  const std::uint8_t setup = in.Byte();
  window->StopTraffic();
  window->CheckBox1->setChecked(setup & 1);
  window->CheckBox2->setChecked(setup & 2);
  window->CheckBox3->setChecked(setup & 4);
  const TPause& pause = kPauses[(setup >> 3) & 3];
  window->Edit1->setText(QString::fromLatin1(pause.Text));
  if (setup & 0x20) {
    const int boxes_before = boxes->Shown;
    window->BitBtn1->click();
    const bool any = (setup & 7) != 0;
    FUZZ_CHECK(boxes->Shown - boxes_before == (any ? 0 : 1), "\"Чтение показаний\" with no parameter ticked");
    if (any) {
      const int first = NextTicked(0);
      FUZZ_CHECK(window->Poller->Mode == kModeReadingInfo && window->Poller->CurParam == first,
                 "the cycle did not start with the first ticked parameter");
      CheckCycleRequest(ReadParamInfo, first);
      for (const std::string& digits : Look().Digits) FUZZ_CHECK(digits == "     ", "a row not blanked at the start");
    }
  }

  while (!in.Empty()) {
    const std::uint8_t step = in.Byte();
    switch (step >> 6) {
      case 1:
        window->Query()->SetCommand(step & 0x0F);
        break;
      case 2:
        window->StopTraffic();
        FUZZ_CHECK(window->Poller->Mode == kModeIdle && !window->TimerRepeat.isActive(), "traffic did not stop");
        break;
      case 3:
        PauseOver();
        break;
      default:
        break;
    }
    Reply(in, step & 0x20, pause);
  }
  QCoreApplication::processEvents();
  return 0;
}
