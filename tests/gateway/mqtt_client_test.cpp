// orlenta-gateway's broker client: MQTT 5 with a real mosquitto started by the test, and
// 3.1.1 with a broker that refuses 5; TLS with a client certificate, and each TLS fault
// named in the log. First the rules of the retry delay and of a suspected clash, without
// a broker. Two gateways of one name taking the session from each other are in
// gateway_mqtt_clock_test.cpp, on a test's clock.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gateway/MqttRetry.h"
#include "tests/support/gateway_broker_test.h"
#include "tests/support/gateway_process.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/run_until.h"
#include "tests/support/test_certificates.h"
#include "tests/support/text_count.h"

using orlenta::gateway::TMqttRetry;
using orlenta::testing::Count;
using orlenta::testing::RunUntil;
using orlenta::testing::TMqttMessage;
using orlenta::testing::TMqttSubscriber;
using orlenta::testing::TTestCertificates;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kWait = orlenta::testing::TGatewayBrokerTest::kWait;
const std::string kStatus = "orlenta/gw/status";

// The retry policy, step by step: what each event leaves.
enum class TStep { Connect, Lose, LoseTakenOver, Fail, Look };
struct TEvent {
  TStep Step;
  int AtS;  // seconds from the start
  int Failures;
  bool Suspected;
  bool TakenOver = false;  // for a loss
  bool NewClash = false;
};

TEST(MqttRetry, CountsFailuresAcrossConnectionsCutShortAndSuspectsAClash) {
  struct TCase {
    const char* Name;
    std::vector<TEvent> Events;
  };
  using S = TStep;
  const TCase cases[] = {
      {"a broker that is down", {{S::Fail, 0, 1, false}, {S::Fail, 1, 2, false}, {S::Fail, 3, 3, false}}},
      // The first connection of a session cut short: a broker that restarted.
      {"one connection lost early", {{S::Connect, 0, 0, false}, {S::Lose, 2, 1, false}, {S::Connect, 3, 1, false}}},
      // Not a good one either: the count goes on, but 12 s is no takeover.
      {"lost again after 12 s",
       {{S::Connect, 0, 0, false}, {S::Lose, 1, 1, false}, {S::Connect, 2, 1, false}, {S::Lose, 14, 2, false}}},
      {"lost again within seconds",
       {{S::Connect, 0, 0, false},
        {S::Lose, 60, 1, false},
        {S::Connect, 61, 1, false},
        {S::Lose, 62, 2, true, true, true},
        {S::Connect, 64, 2, true},
        {S::Lose, 65, 3, true, true, false},
        {S::Fail, 69, 4, true},
        {S::Connect, 77, 4, true},
        {S::Lose, 78, 5, true, true, false}}},
      {"taken over, as MQTT 5 says",
       {{S::Connect, 0, 0, false}, {S::LoseTakenOver, 100, 1, true, true, true}, {S::Connect, 101, 1, true}}},
      // 30 s connected end the clash; a takeover after that is a new one.
      {"a connection that lasted",
       {{S::Connect, 0, 0, false},
        {S::LoseTakenOver, 1, 1, true, true, true},
        {S::Connect, 2, 1, true},
        {S::Look, 31, 1, true},
        {S::Look, 32, 1, false},
        {S::Lose, 40, 1, false},
        {S::Connect, 41, 1, false},
        {S::Lose, 42, 2, true, true, true}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMqttRetry retry;
    for (const TEvent& e : c.Events) {
      SCOPED_TRACE(e.AtS);
      const Clock::time_point at = Clock::time_point{} + std::chrono::seconds(e.AtS);
      if (e.Step == S::Connect) retry.Connected(at);
      if (e.Step == S::Fail) retry.Failed();
      if (e.Step == S::Lose || e.Step == S::LoseTakenOver) {
        const TMqttRetry::TLoss loss = retry.Lost(at, e.Step == S::LoseTakenOver);
        EXPECT_EQ(loss.TakenOver, e.TakenOver);
        EXPECT_EQ(loss.NewClash, e.NewClash);
      }
      EXPECT_EQ(retry.Failures(), e.Failures);
      EXPECT_EQ(retry.ClashSuspected(at), e.Suspected);
    }
  }
}

class MqttClientTest : public orlenta::testing::TGatewayBrokerTest {
 protected:
  // A gateway named gw with one line on a device that is not there: MQTT is what is
  // watched, and two gateways need no two simulators.
  std::string Config(const std::string& url, const std::string& mqtt = "") const {
    return "[gateway]\nname = \"gw\"\n[[line]]\nname = \"line1\"\ndevice = \"" +
           dir_.filePath("no-such-tty").toStdString() + "\"\n[[line.meter]]\naddress = 5\n[mqtt]\nurl = \"" + url +
           "\"\n" + mqtt;
  }
  std::string Url(int port, bool tls = false) const {
    return (tls ? "mqtts://127.0.0.1:" : "mqtt://127.0.0.1:") + std::to_string(port);
  }
};

// Only as much of a broker of MQTT 3.1.1 as a connection needs: a CONNECT of MQTT 5 is
// answered with 3.1.1's "unacceptable protocol version" and closed, one of 3.1.1 is
// accepted, and what comes after it is kept.
class TMqtt311StandIn {
 public:
  TMqtt311StandIn() {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(&server_);
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { Take(socket); });
      }
    });
  }
  bool Listen() { return server_.listen(QHostAddress::LocalHost, 0); }
  int Port() const { return server_.serverPort(); }
  const std::vector<int>& Levels() const { return levels_; }
  const QByteArray& Accepted() const { return accepted_; }
  // A PUBLISH of this payload to the topic came: the topic, the packet id of QoS 1,
  // then the payload.
  bool Published(const std::string& topic, const std::string& payload) const {
    const QByteArray name = QByteArray::fromStdString(topic);
    for (qsizetype at = accepted_.indexOf(name); at >= 0; at = accepted_.indexOf(name, at + 1))
      if (accepted_.mid(at + name.size() + 2, static_cast<qsizetype>(payload.size())) == payload.c_str()) return true;
    return false;
  }

 private:
  void Take(QTcpSocket* socket) {
    QByteArray& in = buffers_[socket];
    in += socket->readAll();
    if (in.startsWith('\x10') && socket->property("answered").isNull()) {
      // Fixed header, remaining length (1 to 4 bytes), then "\0\4MQTT" and the level.
      int length_bytes = 1;
      while (length_bytes < 4 && in.size() > length_bytes && (in[length_bytes] & 0x80)) ++length_bytes;
      const int level_at = 1 + length_bytes + 6;
      if (in.size() <= level_at) return;
      const int level = in[level_at];
      levels_.push_back(level);
      socket->setProperty("answered", true);
      if (level == 5) {
        socket->write(QByteArray("\x20\x02\x00\x01", 4));
        socket->disconnectFromHost();
        return;
      }
      socket->write(QByteArray("\x20\x02\x00\x00", 4));
      in.clear();
      return;
    }
    accepted_ += std::exchange(in, {});
  }

  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> buffers_;
  std::vector<int> levels_;
  QByteArray accepted_;
};

// MQTT 5 with a broker that takes it (mosquitto's log shows each client's protocol), and
// 3.1.1 with one that refuses it, told once, the session working under it.
TEST_F(MqttClientTest, Mqtt5WhereTheBrokerTakesItElse311) {
  ASSERT_TRUE(broker_.Start()) << broker_.Log();
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(Config(Url(broker_.Port())))));
  ASSERT_TRUE(gateway_.Logged("mqtt: broker connected at 127.0.0.1:" + std::to_string(broker_.Port()) + " (MQTT 5)"))
      << gateway_.Log();
  // mosquitto names the protocol as p5 (MQTT 5) or p2 (3.1.1).
  ASSERT_TRUE(RunUntil([&] { return broker_.Log().find("as orlenta-gw (p5, ") != std::string::npos; }, kWait))
      << broker_.Log();
  TMqttSubscriber view(broker_.Port());
  ASSERT_TRUE(view.Ready());
  ASSERT_TRUE(view.WaitFor(kStatus, [](const std::string& p) { return p == "online"; }));
  gateway_.Signal(SIGTERM);
  ASSERT_TRUE(gateway_.Ended());
  EXPECT_EQ(Count(gateway_.Log(), "does not take MQTT 5"), 0u) << gateway_.Log();

  TMqtt311StandIn old;
  ASSERT_TRUE(old.Listen());
  gateway_.ClearLog();
  ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(Config(Url(old.Port())))));
  ASSERT_TRUE(gateway_.Logged("mqtt: broker connected at 127.0.0.1:" + std::to_string(old.Port()) + " (MQTT 3.1.1)"))
      << gateway_.Log();
  // Its status goes out on the connection of 3.1.1.
  ASSERT_TRUE(RunUntil([&] { return old.Published(kStatus, "online"); }, kWait))
      << old.Accepted().toHex().toStdString();
  EXPECT_EQ(old.Levels(), (std::vector<int>{5, 4}));
  EXPECT_EQ(Count(gateway_.Log(), "mqtt: the broker at 127.0.0.1:" + std::to_string(old.Port()) +
                                      " does not take MQTT 5 (Connection Refused: unacceptable protocol version); "
                                      "using MQTT 3.1.1"),
            1u)
      << gateway_.Log();
}

// TLS as plant brokers have it: a client certificate the broker requires, and each
// fault named in the log by its cause, once however often it is tried again.
TEST_F(MqttClientTest, TlsFaultsAreNamedAndAClientCertificateIsShown) {
  TTestCertificates certs(dir_.path(), QStringLiteral(OPENSSL_PROGRAM));
  if (!certs.Available()) GTEST_SKIP() << "no openssl program to make certificates with";
  ASSERT_TRUE(certs.Authority("ca"));
  ASSERT_TRUE(certs.Authority("other-ca"));
  ASSERT_TRUE(certs.Signed("server", "ca", "127.0.0.1", "IP:127.0.0.1"));
  ASSERT_TRUE(certs.Signed("server-of-other-ca", "other-ca", "127.0.0.1", "IP:127.0.0.1"));
  ASSERT_TRUE(certs.Signed("server-elsewhere", "ca", "elsewhere.example", "DNS:elsewhere.example"));
  ASSERT_TRUE(certs.Signed("server-expired", "ca", "127.0.0.1", "IP:127.0.0.1", true));
  ASSERT_TRUE(certs.Signed("client", "ca", "gw"));
  ASSERT_TRUE(certs.Signed("client-of-other-ca", "other-ca", "gw"));
  const std::string ca = certs.Crt("ca");

  struct TCase {
    QString Server;  // the broker's certificate
    bool RequireClient;
    QString Client;  // the gateway's certificate; none when empty
    std::string Told;
  };
  const TCase cases[] = {
      {"server", true, "client", "mqtt: broker connected"},
      {"server", true, "", "not reachable: the broker requires a client certificate"},
      {"server", true, "client-of-other-ca",
       "not reachable: the broker refused the client certificate " + certs.Crt("client-of-other-ca")},
      {"server-of-other-ca", false, "",
       "not reachable: the broker's certificate is not signed by the authority in " + ca},
      {"server-elsewhere", false, "", "not reachable: the broker's certificate does not name the host 127.0.0.1"},
      {"server-expired", false, "", "not reachable: the broker's certificate has expired"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Told);
    const std::string tls = "cafile " + ca + "\ncertfile " + certs.Crt(c.Server) + "\nkeyfile " + certs.Key(c.Server) +
                            "\n" + (c.RequireClient ? "require_certificate true\n" : "");
    ASSERT_TRUE(broker_.Start(0, tls)) << broker_.Log();
    std::string mqtt = "ca_file = \"" + ca + "\"\n";
    if (!c.Client.isEmpty())
      mqtt += "cert_file = \"" + certs.Crt(c.Client) + "\"\nkey_file = \"" + certs.Key(c.Client) + "\"\n";
    gateway_.ClearLog();
    const std::size_t attempts = Count(broker_.Log(), "New connection from");
    ASSERT_TRUE(gateway_.Start(gateway_.WriteConfig(Config(Url(broker_.Port(), true), mqtt))));
    ASSERT_TRUE(gateway_.Logged(c.Told)) << gateway_.Log();
    if (c.Told.starts_with("mqtt: broker connected")) {
      ASSERT_TRUE(RunUntil([&] { return broker_.Log().find("as orlenta-gw (p5") != std::string::npos; }, kWait))
          << broker_.Log();
    } else {
      // Tried again, refused again, told once.
      ASSERT_TRUE(RunUntil([&] { return Count(broker_.Log(), "New connection from") >= attempts + 2; }, kWait))
          << broker_.Log();
      EXPECT_EQ(Count(gateway_.Log(), c.Told), 1u) << gateway_.Log();
      EXPECT_EQ(Count(gateway_.Log(), "broker connected"), 0u) << gateway_.Log();
    }
    gateway_.Signal(SIGTERM);
    ASSERT_TRUE(gateway_.Ended());
    EXPECT_EQ(gateway_.ExitCode(), 0) << gateway_.Log();
  }
}

}  // namespace
