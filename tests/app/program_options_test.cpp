// The window's command line: --user-settings puts cfg.xml in the user's
// configuration folder, made by the first save; --help and --version, from the
// real program.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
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

// The program as a newcomer runs it over SSH: no display and no platform in the
// environment. Help and the version are answered as on a desktop, the same text as
// on a platform the test names; a platform given on the command line stays the user's.
class TextWithoutADisplay : public ::testing::Test {
 protected:
  struct Run {
    int code = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
  };

  static Run Start(const QStringList &args, const QString &platform) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    if (!platform.isEmpty()) env.insert("QT_QPA_PLATFORM", platform);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ORLENTA_BINARY), args);
    Run run;
    if (!program.waitForFinished(20000)) {
      program.kill();
      program.waitForFinished();
      return run;
    }
    run.code = program.exitCode();
    run.status = program.exitStatus();
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    return run;
  }
};

TEST_F(TextWithoutADisplay, HelpAndVersionAreAnsweredAsOnAPlatform) {
  for (const QStringList &args : {QStringList{"--version"}, QStringList{"-v"}, QStringList{"--help"},
                                  QStringList{"-h"}, QStringList{"--help-all"}, QStringList{"--user-settings", "--help"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Run bare = Start(args, {});
    EXPECT_EQ(bare.status, QProcess::NormalExit);
    EXPECT_EQ(bare.code, 0) << bare.err.toStdString();
    const Run on_platform = Start(args, "offscreen");
    EXPECT_EQ(on_platform.code, 0) << on_platform.err.toStdString();
    EXPECT_EQ(bare.out.toStdString(), on_platform.out.toStdString());
    EXPECT_FALSE(bare.out.isEmpty());
  }
  EXPECT_EQ(Start({"--version"}, {}).out.toStdString(), "orlenta " ORLENTA_VERSION "\n");
  // --help-all lists Qt's options, the window's own among them.
  const std::string all = Start({"--help-all"}, {}).out.toStdString();
  for (const char *option : {"--platform", "--qwindowtitle", "--user-settings"})
    EXPECT_NE(all.find(option), std::string::npos) << option << " in\n" << all;
}

TEST_F(TextWithoutADisplay, APlatformOnTheCommandLineIsStillTheOneTaken) {
  // A platform that exists: the answer as ever.
  const Run offscreen = Start({"-platform", "offscreen", "--version"}, {});
  EXPECT_EQ(offscreen.code, 0) << offscreen.err.toStdString();
  EXPECT_EQ(offscreen.out.toStdString(), "orlenta " ORLENTA_VERSION "\n");
  // One that does not: Qt refuses it, as it refuses it without --version; the program
  // does not put another in its place.
  const Run unknown = Start({"-platform", "no-such-platform", "--version"}, {});
  EXPECT_FALSE(unknown.status == QProcess::NormalExit && unknown.code == 0);
  EXPECT_TRUE(unknown.err.contains("no-such-platform")) << unknown.err.toStdString();
}

}  // namespace
