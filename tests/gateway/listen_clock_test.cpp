// A listen address another program holds, with the gateway in this process on a test's
// clock: told once with the period it is tried again at, tried every 5 s of the
// gateway's time and not told again while still taken, taken at the first try once free,
// while the line polls on all the while; then scraped.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <string>

#include "tests/support/gateway_on_clock.h"

using namespace std::chrono_literals;
using namespace orlenta::testing;

namespace {

// Whether the answer is whole: its headers, and as much body as they say.
bool Whole(const QByteArray& answer) {
  const qsizetype end = answer.indexOf("\r\n\r\n");
  if (end < 0) return false;
  const QByteArray key = "Content-Length: ";
  const qsizetype at = answer.indexOf(key);
  if (at < 0 || at > end) return false;
  const qsizetype length = answer.mid(at + key.size(), answer.indexOf("\r\n", at) - at - key.size()).toLongLong();
  return answer.size() - (end + 4) >= length;
}

// The metrics page as a scraper reads it, the gateway's time standing still meanwhile:
// its answer, headers and body.
std::string Scrape(TGatewayOnClock& gateway, quint16 port) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  QByteArray answer;
  bool asked = false;
  gateway.Await([&] {
    if (!asked && socket.state() == QAbstractSocket::ConnectedState) {
      socket.write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      asked = true;
    }
    answer += socket.readAll();
    return Whole(answer);
  });
  return answer.toStdString();
}

TEST(GatewayListenClockTest, APortAlreadyTakenIsToldAndTakenOnceFreeWhileTheGatewayPollsOn) {
  TGatewayOnClock gateway;
  QTcpServer metrics_holder, modbus_holder;
  ASSERT_TRUE(metrics_holder.listen(QHostAddress::LocalHost, 0));
  ASSERT_TRUE(modbus_holder.listen(QHostAddress::LocalHost, 0));
  const quint16 metrics_port = metrics_holder.serverPort();
  const std::string port = std::to_string(metrics_port);
  const std::string modbus_port = std::to_string(modbus_holder.serverPort());
  ASSERT_TRUE(gateway.Start("[gateway]\nname = \"gw\"\n[[line]]\nname = \"line1\"\ndevice = \"line1\"\n"
                            "timeout_ms = 200\nretry_s = 1\nstale_s = 2\n[[line.meter]]\naddress = 5\n"
                            "[metrics]\nlisten = \"127.0.0.1:" + port + "\"\n[modbus]\nlisten = \"127.0.0.1:" +
                                modbus_port + "\"\n",
                            {{"line1", {"--address", "5"}}}));
  ASSERT_TRUE(gateway.Logged("metrics: cannot listen on 127.0.0.1:" + port + ": ", 1s)) << gateway.Log();
  ASSERT_TRUE(gateway.Logged("modbus: cannot listen on 127.0.0.1:" + modbus_port + ": ", 1s)) << gateway.Log();
  EXPECT_TRUE(gateway.Logged("; tried again every 5 s", 1s)) << gateway.Log();
  ASSERT_TRUE(gateway.Logged("meter 5 (meter 5) online", 5s)) << gateway.Log();
  EXPECT_EQ(gateway.Log().find("metrics: listening"), std::string::npos) << gateway.Log();

  // Still taken at the next try, and the one after: not told again.
  const std::size_t told = gateway.Log().size();
  ASSERT_TRUE(gateway.Pass(10500ms));
  EXPECT_EQ(gateway.Log().find("cannot listen", told), std::string::npos) << gateway.Log();
  EXPECT_EQ(gateway.Log().find("listening on", told), std::string::npos) << gateway.Log();

  // Free: taken at the next try, at most 5 s on, both at once.
  metrics_holder.close();
  modbus_holder.close();
  const orlenta::TSteadyTime freed = gateway.Clock().Now();
  ASSERT_TRUE(gateway.Logged("metrics: listening on 127.0.0.1:" + port, 5s, told)) << gateway.Log();
  EXPECT_LE(gateway.Clock().Now() - freed, 5s);
  EXPECT_GT(gateway.Clock().Now() - freed, 0s);
  EXPECT_NE(gateway.Log().find("modbus: listening on 127.0.0.1:" + modbus_port, told), std::string::npos)
      << gateway.Log();
  // The line polled on meanwhile: its meter is up on the page now served.
  ASSERT_TRUE(gateway.Pass(200ms));
  const std::string page = Scrape(gateway, metrics_port);
  EXPECT_NE(page.find(" 200 "), std::string::npos) << page;
  EXPECT_NE(page.find("\norlenta_meter_up{gateway=\"gw\",line=\"line1\",address=\"5\"} 1\n"), std::string::npos)
      << page;
}

}  // namespace
