// A subscriber to the gateway's state messages for the benchmarks: each message's
// arrival on the monotonic clock, the clock of the simulator's stamps, so that it can be
// set against the meter reply whose value it carries.
//
//   mqtt_listen --port P [--host 127.0.0.1] [--topic orlenta/+/+/+/state]
//
// Says "subscribed" on standard error once the broker has taken the subscription. Runs
// until SIGTERM or SIGINT, then writes one line per message on standard output:
//   state ARRIVAL_NS RETAINED ADDRESS P1 P2 P3
// ADDRESS from the topic's level before "state"; P1 to P3 the "value" of the payload's
// "p1" to "p3", nan where there is none. Messages are only stored while they come and
// read once it has stopped, so that taking one costs little beside the clock.
#include <mosquitto.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/monotonic.h"
#include "bench/options.h"

using namespace orlenta::bench;

namespace {

constexpr const char* kProgram = "mqtt_listen";
constexpr int kLoopWaitMs = 100;
constexpr int kKeepAliveS = 60;
constexpr int kMostParams = 3;

volatile std::sig_atomic_t stop_requested = 0;
extern "C" void OnStop(int) { stop_requested = 1; }

struct TArgs {
  std::string Host = "127.0.0.1";
  int Port = 0;
  std::string Topic = "orlenta/+/+/+/state";
};

TArgs Parse(int argc, char** argv) {
  TArgs a;
  ParseOptions(kProgram, argc, argv,
               {{"--host", [&](const std::string& v) { a.Host = v; }},
                {"--port", [&](const std::string& v) { a.Port = std::stoi(v); }},
                {"--topic", [&](const std::string& v) { a.Topic = v; }}});
  if (a.Port < 1 || a.Port > 65535) Die(kProgram, "--port 1 to 65535 is needed");
  return a;
}

struct TMessage {
  std::int64_t ArrivalNs;
  bool Retained;
  std::string Topic;
  std::string Payload;
};

struct TListener {
  std::string Topic;
  std::vector<TMessage> Messages;
};

extern "C" void OnConnect(mosquitto* m, void* self, int result) {
  if (result != 0) return;  // refused; the loop tries again
  mosquitto_subscribe(m, nullptr, static_cast<TListener*>(self)->Topic.c_str(), 0);
}

extern "C" void OnSubscribe(mosquitto*, void*, int, int, const int*) {
  std::fprintf(stderr, "subscribed\n");
  std::fflush(stderr);
}

extern "C" void OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
  const std::int64_t now = NowNs();
  static_cast<TListener*>(self)->Messages.push_back(
      {now, message->retain, message->topic ? message->topic : "",
       std::string(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen))});
}

// The meter's address from ".../ADDRESS/state", or -1.
long AddressOf(const std::string& topic) {
  const QStringList levels = QString::fromStdString(topic).split(QLatin1Char('/'));
  if (levels.size() < 2 || levels.back() != QLatin1String("state")) return -1;
  bool ok = false;
  const long address = levels[levels.size() - 2].toLong(&ok);
  return ok ? address : -1;
}

void PrintMessage(const TMessage& m) {
  const long address = AddressOf(m.Topic);
  if (address < 0) return;
  const QJsonObject state = QJsonDocument::fromJson(QByteArray::fromStdString(m.Payload)).object();
  std::printf("state %lld %d %ld", static_cast<long long>(m.ArrivalNs), m.Retained ? 1 : 0, address);
  for (int p = 1; p <= kMostParams; ++p) {
    const QJsonValue value = state.value(QStringLiteral("p%1").arg(p)).toObject().value(QStringLiteral("value"));
    // The payload has the float's shortest decimal form; nine digits give the same float back.
    if (value.isDouble())
      std::printf(" %.9g", static_cast<double>(static_cast<float>(value.toDouble())));
    else
      std::printf(" nan");
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const TArgs args = Parse(argc, argv);
  struct sigaction on_stop {};
  on_stop.sa_handler = OnStop;
  sigaction(SIGTERM, &on_stop, nullptr);
  sigaction(SIGINT, &on_stop, nullptr);

  mosquitto_lib_init();
  TListener listener{args.Topic, {}};
  listener.Messages.reserve(1 << 16);
  mosquitto* m = mosquitto_new(nullptr, true, &listener);
  if (!m) Die(kProgram, "mosquitto_new failed", 1);
  mosquitto_connect_callback_set(m, OnConnect);
  mosquitto_subscribe_callback_set(m, OnSubscribe);
  mosquitto_message_callback_set(m, OnMessage);
  if (mosquitto_connect(m, args.Host.c_str(), args.Port, kKeepAliveS) != MOSQ_ERR_SUCCESS)
    Die(kProgram, "no broker at " + args.Host + ":" + std::to_string(args.Port), 1);
  while (!stop_requested) {
    // A lost connection (the broker restarted) is taken up again; the messages in
    // between are the broker's to lose.
    if (mosquitto_loop(m, kLoopWaitMs, 1) != MOSQ_ERR_SUCCESS && !stop_requested) {
      SleepUntilNs(NowNs() + kLoopWaitMs * 1'000'000LL);
      mosquitto_reconnect(m);
    }
  }
  mosquitto_destroy(m);
  mosquitto_lib_cleanup();
  for (const TMessage& message : listener.Messages) PrintMessage(message);
  std::fprintf(stderr, "%s: %zu messages\n", kProgram, listener.Messages.size());
  return 0;
}
