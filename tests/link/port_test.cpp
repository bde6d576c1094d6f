// The serial port component on a pseudo-terminal: opening, its errors, the port
// table, settings changed on an open line, and COM0 when nobody can be asked.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/ComPort.h"
#include "link/PortErrors.h"
#include "tests/support/open_error.h"
#include "tests/support/run_until.h"
#include "tests/support/sim_process.h"

using namespace orlenta;
using orlenta::testing::OpenError;

namespace {

TEST(PortTable, PlatformNamesAndMappedDevices) {
  TPortTable table;
#ifdef Q_OS_WIN
  EXPECT_EQ(table.DeviceFor(3), "COM3");
#else
  EXPECT_EQ(table.DeviceFor(1), "/dev/ttyS0");
  EXPECT_EQ(table.DeviceFor(3), "/dev/ttyS2");
#endif
  table.Map(3, "/dev/ttyUSB0");
  EXPECT_EQ(table.DeviceFor(3), "/dev/ttyUSB0");
  EXPECT_EQ(table.NumberFor("/dev/ttyUSB0"), 3);
  EXPECT_EQ(table.NumberFor("/dev/nothing-like-this"), 0);
}

TEST(PortErrors, SayWhatIsWrongAndWithWhichDevice) {
  const QString missing = OpenErrorText(3, "/dev/ttyUSB0", {TOpenFailure::Missing, {}, {}});
  EXPECT_TRUE(missing.contains("COM3")) << missing.toStdString();
  EXPECT_TRUE(missing.contains("/dev/ttyUSB0"));
  EXPECT_TRUE(missing.contains("does not exist"));
  EXPECT_TRUE(OpenErrorText(3, "/dev/ttyUSB0", {TOpenFailure::Busy, {}, {}}).contains("in use"));
  const QString denied = OpenErrorText(3, "/dev/ttyUSB0", {TOpenFailure::NoPermission, "uucp", {}});
  EXPECT_TRUE(denied.contains("permission denied"));
  EXPECT_TRUE(denied.contains("'uucp'")) << denied.toStdString();
  EXPECT_TRUE(OpenErrorText(3, "/dev/x", {TOpenFailure::NoPermission, {}, {}}).contains("'dialout'"));
  EXPECT_TRUE(OpenErrorText(3, "/dev/x", {TOpenFailure::Other, {}, "Input/output error"}).endsWith("Input/output error"));
}

TEST(PortErrors, ADeviceNamedByItsPathIsNamedByItAlone) {
  const struct {
    TOpenProblem problem;
    const char* expected;
  } cases[] = {
      {{TOpenFailure::Missing, {}, {}},
       "Cannot open serial port /dev/ttyUSB9: the device does not exist. Check that the converter is plugged in."},
      {{TOpenFailure::Busy, {}, {}}, "Cannot open serial port /dev/ttyUSB9: the port is in use by another program."},
      {{TOpenFailure::NoPermission, "uucp", {}},
       "Cannot open serial port /dev/ttyUSB9: permission denied. The user must be a member of the group 'uucp' that "
       "owns the device (sudo usermod -aG uucp $USER, then log in again)."},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenErrorText(std::nullopt, "/dev/ttyUSB9", c.problem).toStdString(), c.expected);
}

TEST(ComPort, MissingDeviceIsASpecificErrorAndTheNextUseTriesAgain) {
  orlenta::testing::SimProcess sim;
  sim.Start({});
  TComPort port;
  const QString absent = QString::fromStdString(sim.LinkPath()) + "-absent";
  port.Ports().Map(4, absent);
  port.SetComNumber(4);
  const std::string error = OpenError(port);
  EXPECT_NE(error.find(absent.toStdString()), std::string::npos) << error;
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
  EXPECT_FALSE(port.IsOpen());

  port.Ports().Map(4, QString::fromStdString(sim.LinkPath()));
  EXPECT_EQ(OpenError(port), "");
  EXPECT_TRUE(port.IsOpen());
}

TEST(ComPort, APortHeldByAnotherProgramIsReportedBusy) {
  orlenta::testing::SimProcess sim;
  sim.Start({});
  TComPort first, second;
  for (TComPort* p : {&first, &second}) {
    p->Ports().Map(5, QString::fromStdString(sim.LinkPath()));
    p->SetComNumber(5);
  }
  ASSERT_EQ(OpenError(first), "");
  const std::string error = OpenError(second);
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
}

#ifdef Q_OS_UNIX
// A write larger than the system takes at once, to a line whose far end reads nothing
// until the write has returned: what the system took goes first, the rest follows
// through Qt when there is room, every byte once and in order.
TEST(ComPort, AWriteTheSystemCannotTakeAtOnceArrivesWholeAndInOrder) {
  const int far_end = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(far_end, 0);
  ASSERT_EQ(grantpt(far_end), 0);
  ASSERT_EQ(unlockpt(far_end), 0);
  TComPort port;
  port.Ports().Map(6, QString::fromLocal8Bit(ptsname(far_end)));
  port.SetComNumber(6);
  std::vector<std::uint8_t> sent(256 * 1024);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  port.WriteBlock(sent.data(), sent.size());

  std::vector<std::uint8_t> came;
  const bool whole = orlenta::testing::RunUntil(
      [&] {
        std::uint8_t chunk[4096];
        for (ssize_t n; (n = ::read(far_end, chunk, sizeof chunk)) > 0;) came.insert(came.end(), chunk, chunk + n);
        return came.size() >= sent.size();
      },
      10000);
  ::close(far_end);
  EXPECT_TRUE(whole) << came.size() << " of " << sent.size() << " bytes came";
  EXPECT_TRUE(came == sent);
}
#endif

#ifdef Q_OS_LINUX
// The port reads the line on a descriptor of its own beside Qt's: both go with every
// close, and the device stays its alone while it is open.
TEST(ComPort, EveryCloseGivesBackBothDescriptorsAndAnOpenPortStaysExclusive) {
  orlenta::testing::SimProcess sim;
  sim.Start({});
  const auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  TComPort port;
  port.SetDevicePath(QString::fromStdString(sim.LinkPath()));
  ASSERT_EQ(OpenError(port), "");
  port.Close();
  const auto before = open_descriptors();
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(OpenError(port), "") << i;
    port.Close();
  }
  EXPECT_EQ(open_descriptors(), before);
  // Exclusive as Qt leaves it once the second descriptor is open; asked, not tried, for
  // a superuser may open an exclusive terminal all the same.
  ASSERT_EQ(OpenError(port), "");
  const int look = ::open(sim.LinkPath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (look < 0) {
    EXPECT_EQ(errno, EBUSY);  // refused: exclusive indeed
    return;
  }
  int exclusive = 0;
  EXPECT_EQ(::ioctl(look, TIOCGEXCL, &exclusive), 0);
  ::close(look);
  EXPECT_EQ(exclusive, 1);
}
#endif

TEST(ComPort, BaudOnAnOpenLineAndANewNumberReopens) {
  orlenta::testing::SimProcess sim_a, sim_b;
  sim_a.Start({});
  sim_b.Start({});
  TComPort port;
  port.Ports().Map(1, QString::fromStdString(sim_a.LinkPath()));
  port.Ports().Map(2, QString::fromStdString(sim_b.LinkPath()));
  port.SetComNumber(1);
  ASSERT_EQ(OpenError(port), "");
  port.SetBaud(4800);
  EXPECT_EQ(port.Baud(), 4800);
  EXPECT_TRUE(port.IsOpen());
  port.SetComNumber(2);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.DeviceName().toStdString(), sim_b.LinkPath());
}

TEST(ComPort, BytesWaitingIsZeroWhileClosedAndNoUseWithoutAutoOpen) {
  TComPort port;
  EXPECT_EQ(port.BytesWaiting(), 0u);
  port.AutoOpen = false;
  EXPECT_THROW(port.DiscardInput(), EComPortError);
}

TEST(ComPort, NumberZeroWithoutAPromptFailsLikeAFailedOpen) {
  TComPort port;
  port.SetComNumber(0);
  const std::string error = OpenError(port);
  EXPECT_NE(error.find("COM0"), std::string::npos) << error;
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace
