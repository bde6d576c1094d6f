#include "tests/support/app_fixture.h"

#include <QFile>
#include <functional>

namespace orlenta::testing {

void AppFixture::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  old_cwd_ = QDir::currentPath();
  QDir::setCurrent(dir_.path());
}

void AppFixture::TearDown() {
  if (z_ && z_->isVisible()) {
    boxes_.SetAnswer(QMessageBox::Close);
    z_->close();
  }
  form_.reset();
  z_.reset();
  line_.reset();
  clock_.reset();
  QDir::setCurrent(old_cwd_);
}

void AppFixture::WriteCfg(const std::string& text) {
  QFile f(QStringLiteral("cfg.xml"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.data(), static_cast<qint64>(text.size()));
}

std::string AppFixture::ReadFile(const char* name) const {
  QFile f(QString::fromLatin1(name));
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

void AppFixture::WriteCfgForSim(const std::string& pause) {
  // The line in memory opens whatever the device is called.
  const std::string device = line_ ? std::string("simulated") : sim_.LinkPath();
  WriteCfg("<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"" + pause + "\"/><Ports><Port Number=\"3\" Device=\"" +
           device + "\"/></Ports></Cfg>");
}

void AppFixture::MakeProgram() {
  // A program made before goes first: the dialog, then the window that is its parent.
  form_.reset();
  z_.reset();
  z_ = clock_ ? std::make_unique<Tz>(nullptr, QString::fromLatin1(kSettingsFileName), *clock_) : std::make_unique<Tz>();
  if (line_) z_->Link.ComPort.UseTransport(*line_);
  form_ = std::make_unique<TForm1>(std::bind_front(&Tz::ApplyPort, z_.get()), z_.get());
  z_->SetForm1(form_.get());
}

void AppFixture::StartProgram() {
  MakeProgram();
  z_->show();
  z_->activateWindow();
  ASSERT_TRUE(RunUntil([&] { return z_->Started() && !boxes_.BoxOpen(); }, 3000));
}

void AppFixture::StartOnSim(const std::vector<std::string>& sim_args) {
  sim_.Start(sim_args);
  WriteCfgForSim();
  StartProgram();
}

void AppFixture::StartOnSimulatedLine(const std::vector<std::string>& sim_args) {
  clock_ = std::make_unique<TManualClock>();
  line_ = std::make_unique<TSimulatedLine>(*clock_, sim_args);
  WriteCfgForSim();
  StartProgram();
}

bool AppFixture::Until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  if (clock_) return clock_->RunUntil(done, limit);
  return RunUntil(done, static_cast<int>(limit.count()));
}

std::string AppFixture::SimTraffic() const { return line_ ? line_->TrafficText() : sim_.ErrorText(); }

bool AppFixture::CloseProgram() {
  z_->close();
  RunUntil([&] { return !boxes_.BoxOpen(); }, 2000);
  return !z_->isVisible();
}

void AppFixture::Sim(const std::string& line) {
  const std::string reply = line_ ? line_->Command(line) : sim_.Command(line);
  ASSERT_EQ(reply.rfind("ok", 0), 0u) << line << ": " << reply;
}

std::vector<QString> AppFixture::BoxTexts() const {
  std::vector<QString> texts;
  for (const auto& b : boxes_.Seen()) texts.push_back(b.text);
  return texts;
}

bool AppFixture::WaitIdle(int timeout_ms) {
  return Until([&] { return !z_->Link.Timer_Out.isActive() && !z_->Link.Worker()->Busy() && !boxes_.BoxOpen(); },
               std::chrono::milliseconds(timeout_ms));
}

}  // namespace orlenta::testing
