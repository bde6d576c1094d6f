// What Modbus TCP serves of each meter, with the gateway in this process on simulated
// meters in memory and a test's clock, read through a real libmodbus client: the values
// last read, the documented exceptions, and a meter offline as an exception or NaN. Its
// clean end as a process (exit code 0 on SIGTERM) is in gateway_process_test.cpp.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/gateway_on_clock_broker_test.h"
#include "tests/support/modbus_on_clock.h"

using namespace std::chrono_literals;
using namespace orlenta::testing;

namespace {

constexpr auto kWait = 10s;

class GatewayModbusOnClockTest : public TGatewayOnClockTest {
 protected:

  // A gateway on line1 of these meters (orlenta-sim's arguments) with Modbus TCP on a
  // port of the system's choosing, `modbus` the rest of its section: the port, or 0.
  int Start(const std::string& meters, const std::vector<std::string>& sim, const std::string& modbus = "") {
    const std::size_t g = gateway_.Started();
    std::string error;
    const bool started = gateway_.Start(
        "[gateway]\nname = \"gw\"\n[[line]]\nname = \"line1\"\ndevice = \"line1\"\ntimeout_ms = 200\nretry_s = 1\n" +
            meters + "[modbus]\nlisten = \"127.0.0.1:0\"\n" + modbus,
        {{"line1", sim}}, &error);
    EXPECT_TRUE(started) << error;
    return started ? gateway_.Gateway(g).ModbusPort() : 0;
  }
};

// Each meter served from what was last read of it, under its unit id; the documented
// exceptions in the documented order; and a meter made silent served no more.
TEST_F(GatewayModbusOnClockTest, ModbusServesEveryMeterFromWhatWasLastRead) {
  const std::string meters =
      "[[line.meter]]\naddress = 5\nname = \"Boiler inlet\"\n[[line.meter]]\naddress = 7\nparameters = [1]\n"
      "unit_id = 19\n[[line.meter]]\naddress = 9\n";
  const int port = Start(meters, {"--address", "5", "--address", "7"}, "max_clients = 3\nidle_timeout_s = 1\n");
  ASSERT_NE(port, 0);
  ASSERT_TRUE(gateway_.Logged("modbus: listening on 127.0.0.1:" + std::to_string(port), kWait)) << gateway_.Log();
  ASSERT_TRUE(gateway_.Logged("meter 9 (meter 9) offline", kWait)) << gateway_.Log();
  TModbusOnClock client(gateway_, port);
  ASSERT_TRUE(client.Connected());

  // Meter 5: its values once read, fresh, with the codes, serial and year the meter has.
  std::vector<std::uint16_t> r;
  ASSERT_TRUE(gateway_.RunUntil(
      [&] { return (r = client.Read(5, 4, 0, 16)).size() == 16 && (r[6] & 0xE) == 0xE; }, kWait))
      << gateway_.Log();
  const auto state = gateway_.Line("line1").State(5);
  EXPECT_EQ(r[6], 0xF);
  EXPECT_LE(r[7], 30);
  for (std::size_t p = 1; p <= 3; ++p) {
    const std::string n = std::to_string(p);
    const float value = FloatAt(r, (p - 1) * 2);
    EXPECT_GE(value, 0.0f) << p;
    EXPECT_LE(value, std::stof(state.at("scale" + n))) << p;
    EXPECT_EQ(std::to_string(r[7 + p]), state.at("unit" + n)) << p;
    EXPECT_EQ(std::to_string(r[10 + p]), state.at("dp" + n)) << p;
  }
  EXPECT_EQ(std::to_string(r[14]), state.at("serial"));
  EXPECT_EQ(std::to_string(r[15]), state.at("year"));
  // The same words as holding registers.
  const std::vector<std::uint16_t> holding = client.Read(5, 3, 6, 10);
  EXPECT_EQ(holding, std::vector<std::uint16_t>(r.begin() + 6, r.end()));

  // Meter 7 polls parameter 1 alone, under unit id 19: the others are NaN, not fresh.
  ASSERT_TRUE(gateway_.RunUntil([&] { return (r = client.Read(19, 4, 0, 8)).size() == 8 && (r[6] & 0x2); }, kWait));
  EXPECT_EQ(r[6], 0x3);
  EXPECT_TRUE(std::isnan(FloatAt(r, 2)) && std::isnan(FloatAt(r, 4)));

  // Meter 9 never answered: why is readable, its values are not.
  int exception = 0;
  EXPECT_TRUE(client.Read(9, 4, 0, 6, &exception).empty());
  EXPECT_EQ(exception, 0x0B);
  EXPECT_EQ(client.Read(9, 4, 6, 10), (std::vector<std::uint16_t>{0, 65535, 0, 0, 0, 0, 0, 0, 0, 0}));

  // The documented exceptions, in the documented order; counts libmodbus would not send
  // go as raw frames.
  struct TAsk {
    int Unit, Function, Start, Count, Exception;
  };
  for (const TAsk& a : {TAsk{42, 4, 0, 1, 0x0A}, TAsk{5, 4, 14, 3, 0x02}, TAsk{9, 3, 4, 4, 0x0B}}) {
    EXPECT_TRUE(client.Read(a.Unit, a.Function, a.Start, a.Count, &exception).empty());
    EXPECT_EQ(exception, a.Exception) << a.Unit << " " << a.Start << " " << a.Count;
  }
  EXPECT_EQ(client.WriteOne(5), 0x01);
  struct TRaw {
    const char* Request;  // MBAP and PDU in hex
    const char* Answer;
  };
  for (const TRaw& raw : {TRaw{"00070000000605040000007e", "000700000003058403"},  // 126 registers
                          TRaw{"000800000006050400000000", "000800000003058403"},  // none
                          TRaw{"0009000000062a040000007e", "0009000000032a840a"},  // unknown unit first
                          TRaw{"000a00000002052b", "000a0000000305ab01"},          // another function
                          TRaw{"000b0000000405040000", "000b00000003058403"}}) {   // data cut short
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    QByteArray answer;
    bool sent = false;
    // The gateway's time standing still, as the client it answers would see it at once.
    gateway_.Await([&] {
      if (!sent && socket.state() == QAbstractSocket::ConnectedState) sent = socket.write(QByteArray::fromHex(raw.Request)) > 0;
      return (answer += socket.readAll()).size() >= 9;
    });
    EXPECT_EQ(answer.toHex().toStdString(), raw.Answer) << raw.Request;
  }

  // Made silent: offline, and its values are no longer served.
  ASSERT_EQ(gateway_.Sim("line1", "fault noreply address 5").rfind("ok", 0), 0u);
  ASSERT_TRUE(gateway_.Logged("meter 5 (Boiler inlet) offline", kWait)) << gateway_.Log();
  EXPECT_TRUE(client.Read(5, 4, 0, 2, &exception).empty());
  EXPECT_EQ(exception, 0x0B);
  // Not online; the values it last gave are still younger than stale_s.
  r = client.Read(5, 4, 6, 1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0] & 1, 0);
}

// The values of a meter that does not answer: by default exception 0x0B, registers 6 to
// 15 readable all the same; with [modbus] offline = "nan" NaN, so that a client that
// reads all sixteen registers in one block gets the status and the age with them. Meter 9
// never answered; meter 5 answered, then went silent.
TEST_F(GatewayModbusOnClockTest, AnOfflineMetersValuesAreAnExceptionOrNanAsConfigured) {
  const std::string meters = "[[line.meter]]\naddress = 5\n[[line.meter]]\naddress = 9\n";
  for (const bool nan : {false, true}) {
    SCOPED_TRACE(nan ? "nan" : "exception");
    const std::size_t g = gateway_.Started();
    const int port = Start(meters, {"--address", "5"}, nan ? "offline = \"nan\"\n" : "");
    ASSERT_NE(port, 0);
    ASSERT_TRUE(gateway_.Logged("modbus: listening", kWait, 0, g)) << gateway_.Log(g);
    ASSERT_TRUE(gateway_.Logged("meter 9 (meter 9) offline", kWait, 0, g)) << gateway_.Log(g);
    TModbusOnClock client(gateway_, port);
    ASSERT_TRUE(client.Connected());
    std::vector<std::uint16_t> r;
    ASSERT_TRUE(gateway_.RunUntil([&] { return (r = client.Read(5, 4, 0, 16)).size() == 16 && r[6] == 0xF; }, kWait))
        << gateway_.Log(g);
    ASSERT_EQ(gateway_.Sim("line1", "fault noreply address 5", g).rfind("ok", 0), 0u);
    ASSERT_TRUE(gateway_.Logged("meter 5 (meter 5) offline", kWait, 0, g)) << gateway_.Log(g);

    for (const int unit : {9, 5}) {
      SCOPED_TRACE(unit);
      // Registers 6 and 7: neither online nor a value fresh; the age of the oldest, one
      // never read making it 65535.
      const std::vector<std::uint16_t> status = client.Read(unit, 4, 6, 10);
      ASSERT_EQ(status.size(), 10u);
      EXPECT_EQ(status[0], 0);
      if (unit == 9) {
        EXPECT_EQ(status, (std::vector<std::uint16_t>{0, 65535, 0, 0, 0, 0, 0, 0, 0, 0}));
      } else {
        EXPECT_LT(status[1], 30);
      }
      for (const int function : {3, 4}) {
        int exception = -1;
        r = client.Read(unit, function, 0, 16, &exception);
        if (!nan) {
          EXPECT_TRUE(r.empty()) << function;
          EXPECT_EQ(exception, 0x0B) << function;
          continue;
        }
        EXPECT_EQ(exception, 0) << function;
        ASSERT_EQ(r.size(), 16u) << function;
        for (std::size_t p = 0; p < 3; ++p) EXPECT_TRUE(std::isnan(FloatAt(r, p * 2))) << function << " " << p + 1;
        EXPECT_EQ(std::vector<std::uint16_t>(r.begin() + 6, r.end()), status) << function;
      }
    }
    // Ended as on SIGTERM, its port given back before the next one is started.
    gateway_.Stop();
  }
}

}  // namespace
