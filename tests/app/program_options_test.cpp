// The window's command line: --user-settings puts cfg.xml in the user's
// configuration folder, made by the first save; --help and --version, from the
// real program.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTest>

#include "app/ProgramOptions.h"
#include "tests/support/app_fixture.h"

using namespace orlenta;
using orlenta::testing::RunUntil;

namespace {

class ProgramOptionsTest : public orlenta::testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    old_home_ = qgetenv("HOME");
    old_config_ = qgetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(QDir(dir_.path()).mkdir("home"));
    qputenv("HOME", dir_.filePath("home").toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    AppFixture::TearDown();
    qputenv("HOME", old_home_);
    if (old_config_.isEmpty())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", old_config_);
  }

  QByteArray old_home_;
  QByteArray old_config_;
};

TEST_F(ProgramOptionsTest, UserSettingsAreWrittenToTheUsersConfigurationFolderAtClose) {
  const TProgramOptions options = ParseProgramOptions({"orlenta", "--user-settings"});
  const QString expected = dir_.filePath("home/.config/orlenta/cfg.xml");
  EXPECT_EQ(options.SettingsFile, expected);
  z_ = std::make_unique<Tz>(nullptr, options.SettingsFile);
  form_ = std::make_unique<TForm1>(std::bind_front(&Tz::ApplyPort, z_.get()), z_.get());
  z_->SetForm1(form_.get());
  z_->show();
  // The first start finds no file: the standard box says so, and the defaults
  // stand.
  ASSERT_TRUE(RunUntil([&] { return z_->Started() && !boxes_.BoxOpen(); }, 3000));
  z_->Edit1->setText("250");
  ASSERT_TRUE(CloseProgram());
  EXPECT_TRUE(QFile::exists(expected));
  EXPECT_NE(ReadFile(expected.toLocal8Bit().constData()).find("Pause=\"250\""), std::string::npos);
  EXPECT_FALSE(QFile::exists("cfg.xml"));  // nothing in the working folder
}

TEST_F(ProgramOptionsTest, WithoutTheOptionTheWorkingFolderHoldsTheFile) {
  EXPECT_EQ(ParseProgramOptions({"orlenta"}).SettingsFile, "cfg.xml");
}

TEST_F(ProgramOptionsTest, TheProgramListsItsOptionsAndTellsItsVersion) {
  const struct {
    QStringList args;
    const char *expected;
  } cases[] = {{{"--help"}, "--user-settings"}, {{"--version"}, "orlenta " ORLENTA_VERSION "\n"}};
  for (const auto &c : cases) {
    QProcess program;
    program.start(QStringLiteral(ORLENTA_BINARY), c.args);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    const std::string out = program.readAllStandardOutput().toStdString();
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
  }
}

}  // namespace
