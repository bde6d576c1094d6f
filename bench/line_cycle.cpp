// The line cycle over several simulated meters, for the benchmarks: meters 1 to N on one
// line, each parameter's value in turn, meter after meter, with the pause after each
// value, on a line thread of its own as a front end with several lines runs it. Its
// timing is measured from outside, at the simulator's end (bench/run.sh); it runs until
// a signal ends it.
//
//   line_cycle --link PATH [--baud N] [--pause MS] [--meters N]
#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/options.h"
#include "device/LineCycle.h"
#include "link/LineThread.h"

using namespace orlenta;
using namespace orlenta::bench;

namespace {

constexpr const char* kProgram = "line_cycle";

struct TArgs {
  QString Link;
  int Baud = 9600;
  int PauseMs = 0;
  int Meters = 8;
};

TArgs Parse(int argc, char** argv) {
  TArgs a;
  ParseOptions(kProgram, argc, argv,
               {{"--link", [&](const std::string& v) { a.Link = QString::fromLocal8Bit(v); }},
                {"--baud", [&](const std::string& v) { a.Baud = std::stoi(v); }},
                {"--pause", [&](const std::string& v) { a.PauseMs = std::stoi(v); }},
                {"--meters", [&](const std::string& v) { a.Meters = std::stoi(v); }}});
  if (a.Link.isEmpty()) Die(kProgram, "--link PATH is needed");
  if (a.Meters < 1 || a.Meters > 247) Die(kProgram, "--meters: 1 to 247");
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const TArgs args = Parse(argc, argv);
  std::vector<TLineMeter> meters;
  for (int address = 1; address <= args.Meters; ++address) meters.push_back({static_cast<std::uint16_t>(address), {}});
  const std::chrono::milliseconds pause(args.PauseMs);
  TLineThread line(args.Link, args.Baud);
  std::unique_ptr<TLineCycle> cycle;
  line.Run([&](TLineEngine& engine) {
    cycle = std::make_unique<TLineCycle>(engine.Queue(), meters, TLineCycle::TOptions{}, [pause] { return pause; });
    cycle->Start();
  });
  return QCoreApplication::exec();
}
