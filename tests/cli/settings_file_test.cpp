// The window's settings file, cfg.xml in the working folder, gives the command line its
// defaults: the port (through its Ports table), the speed and the poll's pause.
#include <QDir>
#include <QProcessEnvironment>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/poll_rows.h"

using namespace orlenta::clitest;

namespace {

class SettingsFileTest : public CliTest {
 protected:
  // COM3 on the simulator's line, at 4800 Bd, with a pause of 300 ms.
  void WriteCfg(const QString& path = {}) {
    const QString cfg = QStringLiteral(
                            "<?xml version=\"1.0\"?>\r\n<Orlenta>\r\n\t<Main Port=\"3\" Baud=\"4800\" Pause=\"300\"/>\r\n"
                            "\t<Ports>\r\n\t\t<Port Number=\"3\" Device=\"%1\"/>\r\n\t</Ports>\r\n</Orlenta>")
                            .arg(QString::fromStdString(sim_.LinkPath()));
    WriteText(path.isEmpty() ? WorkFile("cfg.xml") : path, cfg.toUtf8());
  }
};

TEST_F(SettingsFileTest, GivesThePortAndTheSpeed) {
  StartSim({"--baud", "4800"});
  WriteCfg();
  for (const QStringList& args : {QStringList{"get", "serial"}, QStringList{"-p", "3", "get", "serial"}}) {
    const CliResult run = Bare(args);
    EXPECT_EQ(run.code, 0) << Describe(args, run);
    EXPECT_EQ(run.out, "12345 2024 3\n") << Describe(args, run);
  }
  // The command line has the last word: at 9600 the meter hears nothing.
  const QStringList at9600{"-b", "9600", "-t", "300", "get", "serial"};
  EXPECT_EQ(Bare(at9600).code, 1);
}

TEST_F(SettingsFileTest, GivesThePollsPause) {
  StartSim({"--baud", "4800"});
  WriteCfg();
  const QStringList args{"poll", "1", "--count", "3"};
  const CliResult run = Bare(args);
  ASSERT_EQ(run.code, 0) << Describe(args, run);
  const std::vector<PollRow> rows = TextRows(Lines(run.out));
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i - 1].time.msecsTo(rows[i].time), 300 - 1);
}

// With --user-settings the file is the one in the user's configuration folder, which
// the window started from the desktop keeps; cfg.xml in the working folder is passed over.
TEST_F(SettingsFileTest, UserSettingsAreReadFromTheUsersConfigurationFolder) {
  StartSim({"--baud", "4800"});
  ASSERT_TRUE(QDir(dir_.path()).mkpath("home/.config/orlenta"));
  WriteCfg(WorkFile("home/.config/orlenta/cfg.xml"));
  WriteText(WorkFile("cfg.xml"), "<Orlenta><Main Port=\"9\" Baud=\"9600\" Pause=\"1\"/></Orlenta>");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", WorkFile("home"));
  env.remove("XDG_CONFIG_HOME");
  const QStringList args{"--user-settings", "get", "serial"};
  const CliResult run = RunCli(args, dir_.path(), 30000, env);
  EXPECT_EQ(run.code, 0) << Describe(args, run);
  EXPECT_EQ(run.out, "12345 2024 3\n") << Describe(args, run);
  // Without the option, the working folder's file names COM9, which is no port here.
  EXPECT_NE(RunCli({"get", "serial"}, dir_.path(), 30000, env).code, 0);
}

}  // namespace
