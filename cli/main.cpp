// orlenta-cli: the meter from a terminal and from scripts, on the same device link as
// the window.
#include <QCoreApplication>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>

#include "cli/CliSettings.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "device/Exchanger.h"
#include "device/Profile.h"
#include "protocol/convert.h"

namespace {

using orlenta::cli::TExit;

const std::map<QString, std::function<void(orlenta::cli::TLineSession&, const orlenta::cli::TCommandLine&)>>
    kCommands = {
        {"info", orlenta::cli::RunInfo}, {"get", orlenta::cli::RunGet},   {"set", orlenta::cli::RunSet},
        {"poll", orlenta::cli::RunPoll}, {"scan", orlenta::cli::RunScan}, {"save", orlenta::cli::RunSave},
        {"load", orlenta::cli::RunLoad}, {"raw", orlenta::cli::RunRaw},
};

int Fail(TExit status, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return static_cast<int>(status);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("orlenta-cli"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ORLENTA_VERSION));
  try {
    const auto cl = orlenta::cli::ParseCommandLine(QCoreApplication::arguments(), orlenta::cli::ReadFileSettings);
    if (!cl) return 0;
    const auto command = kCommands.find(cl->Command);
    // The command line lets through only the commands it lists.
    if (command == kCommands.end()) throw std::logic_error("no runner for " + cl->Command.toStdString());
    orlenta::cli::TLineSession line(cl->Line);
    command->second(line, *cl);
    return 0;
  } catch (const orlenta::cli::ECliError& e) {
    return Fail(e.Status(), e.what());
  } catch (const orlenta::EExchangeFailed& e) {
    // The device's faults in the window's words; a port in its own.
    return Fail(e.Outcome() == orlenta::TOutcome::PortError ? TExit::Port : TExit::DeviceFault, e.what());
  } catch (const orlenta::EProfileError& e) {
    // A profile that is not right is the user's to correct, as a bad command line is.
    return Fail(TExit::Usage, e.what());
  } catch (const orlenta::EConvertError& e) {
    return Fail(TExit::Usage, e.what());
  }
}
