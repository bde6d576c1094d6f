/*
 * Turns the program's arguments into a TCommandLine. Qt's parser splits them, --help and --version
 * are answered at once, and then the command and the options that may go with it are checked. Only
 * after that is the settings file read, through the caller's read_settings; it supplies the port
 * table and stands in for a port, speed or pause that the arguments leave out. Broken rules end in
 * UsageError, by way of Require or directly.
 */
#include "cli/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <set>

#include "settings/SettingsLocation.h"
#include "cli/ExitStatus.h"
#include "protocol/convert.h"

namespace orlenta::cli {
namespace {

// Shown to the user only; nothing is parsed from it. A new command also has to go into
// kCommandNames, or it is refused, and its own options into kCommandOptions, or they are accepted
// with every command.
const char* const kCommands =
    "Commands:\n"
    "  info                       everything the device tells\n"
    "                             e.g. orlenta-cli -d /dev/ttyUSB0 -a 5 info --json\n"
    "  get SETTING [N]            address | serial | brightness | min | max | output | text | param N\n"
    "                             e.g. orlenta-cli -p 3 get param 2\n"
    "  set SETTING VALUE...       address A | brightness 0..2 | min N | max N | output nominal|double\n"
    "                             | text TEXT | param N SCALE UNIT (UNIT a code 1..15 or a name)\n"
    "                             e.g. orlenta-cli -d /dev/ttyUSB0 set param 1 173.2 В\n"
    "  poll [P...]                values of parameters P (default 1 2 3) with --pause, --count,\n"
    "                             --duration, --csv; stops cleanly on Ctrl+C\n"
    "                             e.g. orlenta-cli -d /dev/ttyUSB0 poll 1 2 --pause 500 --csv log.csv\n"
    "  scan                       the addresses that answer, with --from, --to, --bauds\n"
    "                             e.g. orlenta-cli -d /dev/ttyUSB0 scan --bauds 4800,9600\n"
    "  save FILE                  all settings into a profile\n"
    "                             e.g. orlenta-cli -d /dev/ttyUSB0 -a 5 save meter5.json\n"
    "  load FILE                  a profile's settings into the device (not its address unless\n"
    "                             --with-address), read back and checked; --dry-run writes nothing\n"
    "                             e.g. orlenta-cli -d /dev/ttyUSB0 -a 6 load meter5.json --dry-run\n"
    "  raw HEX...                 bytes with the CRC appended; the reply in hex (--reply-len N)\n"
    "                             e.g. orlenta-cli -d /dev/ttyUSB0 raw 05 00 44\n"
    "\n"
    "Exit status: 0 done; 1 no answer or a wrong checksum; 2 a usage error or a value that\n"
    "is not a number; 3 the port cannot be opened.";

// The commands, as the help lists them.
const QStringList kCommandNames = {"info", "get", "set", "poll", "scan", "save", "load", "raw"};

// Which command may take which of the commands' own options.
const std::set<std::pair<QString, QString>> kCommandOptions = {
    {"poll", "pause"}, {"poll", "count"},        {"poll", "duration"}, {"poll", "csv"},
    {"scan", "from"},  {"scan", "to"},           {"scan", "bauds"},    {"load", "dry-run"},
    {"load", "with-address"}, {"raw", "reply-len"},
};

// For an option given twice the parser returns the last value. Text that is not a number makes
// StrToInt throw, before the caller's range check is reached.
std::int32_t Number(const QCommandLineParser& parser, const QString& name) {
  return StrToInt(parser.value(name).toStdString());
}

// UsageError throws, so the code after a Require can rely on its condition.
void Require(bool condition, const std::string& message) {
  if (!condition) UsageError(message);
}

}  // namespace

// read_settings is called once at most, and not at all for --help, --version or an unknown
// command.
std::optional<TCommandLine> ParseCommandLine(const QStringList& arguments, const TSettingsReader& read_settings) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("The panel meter from a terminal and from scripts.\n\n") + QString::fromUtf8(kCommands));
  // Kept so that isSet can ask for it below; parse() does not act on the help option by itself.
  const QCommandLineOption help = parser.addHelpOption();
  // Long only: -v is --verbose, as in the serial tools technicians know.
  const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Displays version information."));
  parser.addOption(version);
  const QCommandLineOption user_settings = UserSettingsOption();
  parser.addOption(user_settings);
  parser.addOptions({
      {{"d", "device"}, "The serial device (/dev/ttyUSB0; COM3 on Windows).", "PATH"},
      {{"p", "port"}, "COM number N, mapped to a device as the window maps it (cfg.xml's Ports table).", "N"},
      {{"b", "baud"}, "Line speed; default: cfg.xml's Baud, else 9600.", "N"},
      {{"a", "address"}, "Device number, low 16 bits; default 0.", "N"},
      {{"t", "timeout"}, "Reply time-out (line silence) in ms; default 1000.", "MS"},
      {"json", "JSON output instead of text."},
      {{"v", "verbose"}, "Every frame on standard error."},
      {"pause", "poll: pause after each value in ms; default cfg.xml's Pause, else 100.", "MS"},
      {"count", "poll: stop after N values.", "N"},
      {"duration", "poll: stop after S seconds.", "S"},
      {"csv", "poll: write the values as CSV to FILE (- for standard output).", "FILE"},
      {"from", "scan: first address; default 0.", "A"},
      {"to", "scan: last address; default 247.", "B"},
      {"bauds", "scan: speeds to try, comma-separated; default the current one.", "LIST"},
      {"dry-run", "load: show what would change, write nothing."},
      {"with-address", "load: write the profile's address too."},
      {"reply-len", "raw: the reply's length in bytes; default from the command table.", "N"},
  });
  parser.addPositionalArgument("command", "info | get | set | poll | scan | save | load | raw", "COMMAND [arguments]");

  // Unlike process(), parse() neither prints nor exits on an error, which leaves both to this
  // function. An unknown option is therefore reported even when --help stands beside it.
  if (!parser.parse(arguments)) UsageError(parser.errorText().toStdString());
  if (parser.isSet(help)) {
    std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
    return std::nullopt;
  }
  if (parser.isSet(version)) {
    std::printf("orlenta-cli %s\n", qPrintable(QCoreApplication::applicationVersion()));
    return std::nullopt;
  }

  // The command first, whatever else is given or missing: a typing error in it is the
  // one thing to tell.
  TCommandLine cl;
  const QStringList positional = parser.positionalArguments();
  Require(!positional.isEmpty(), "no command given; see orlenta-cli --help");
  cl.Command = positional.front();
  Require(kCommandNames.contains(cl.Command),
          "'" + cl.Command.toStdString() + "' is not a command; see orlenta-cli --help");
  // Empty when the command stands alone; the number and meaning of the arguments are not checked
  // here.
  cl.Args = positional.mid(1);
  // An option is refused only if it belongs to some other command. With "scan --count 5" there is
  // no scan/count entry but there is a poll/count one, so it fails; "scan --json" passes, since
  // json is in no entry. Names come as typed, so -d appears as "d" and passes the same way.
  for (const QString& name : parser.optionNames()) {
    const bool own = kCommandOptions.count({cl.Command, name}) > 0;
    const bool of_some_command = std::any_of(kCommandOptions.begin(), kCommandOptions.end(),
                                             [&](const auto& entry) { return entry.second == name; });
    Require(own || !of_some_command, "--" + name.toStdString() + " does not go with " + cl.Command.toStdString());
  }

  // Needed even when every option is given, as the port table has no option of its own.
  const TFileSettings file = read_settings(SettingsFile(parser.isSet(user_settings)));
  cl.Line.Ports = file.Ports;
  // Empty when the option is missing, which the check for a serial port below relies on. A device
  // and a COM number may both end up set; no choice between them is made here.
  cl.Line.Device = parser.value("device");
  if (parser.isSet("port")) {
    cl.Line.ComNumber = Number(parser, "port");
    Require(cl.Line.ComNumber > 0 && cl.Line.ComNumber <= 0xFFFF, "--port: a COM number from 1 is needed");
  } else if (file.Port && *file.Port > 0) {
    // The file's number is cut to 16 bits instead of being refused: 65539 becomes 3. Zero or less
    // counts as no port.
    cl.Line.ComNumber = *file.Port & 0xFFFF;
  }
  Require(!cl.Line.Device.isEmpty() || cl.Line.ComNumber > 0, "no serial port: give --device PATH or --port N");
  // The check that follows applies to the speed from either source.
  cl.Line.Baud = parser.isSet("baud") ? Number(parser, "baud") : file.Baud.value_or(9600);
  Require(cl.Line.Baud > 0, "--baud: a speed above 0 is needed");
  // Only the low 16 bits are kept: 65541 becomes 5, and -1 becomes 65535. Without the option the
  // default of Line.Address stays.
  if (parser.isSet("address")) cl.Line.Address = static_cast<std::uint16_t>(Number(parser, "address") & 0xFFFF);
  // Recorded separately because Line.Timeout holds a value either way and cannot show whether the
  // user chose it.
  cl.TimeoutGiven = parser.isSet("timeout");
  if (cl.TimeoutGiven) {
    const std::int32_t ms = Number(parser, "timeout");
    Require(ms > 0, "--timeout: a time above 0 ms is needed");
    cl.Line.Timeout = std::chrono::milliseconds(ms);
  }
  cl.Json = parser.isSet("json");
  cl.Line.Verbose = parser.isSet("verbose");

  // Worked out for every command, although only poll accepts the option. Zero is allowed and means
  // no wait, unlike the count and the duration, which must be above 0.
  cl.Pause = parser.isSet("pause") ? Number(parser, "pause") : file.Pause.value_or(100);
  Require(cl.Pause >= 0, "--pause: a pause of 0 ms or more is needed");
  if (parser.isSet("count")) {
    cl.Count = Number(parser, "count");
    Require(*cl.Count > 0, "--count: at least one value is needed");
  }
  if (parser.isSet("duration")) {
    // Held as a double, so a part of a second can be asked for.
    cl.Duration = StrToFloat(parser.value("duration").toStdString());
    Require(*cl.Duration > 0, "--duration: a time above 0 s is needed");
  }
  if (parser.isSet("csv")) cl.Csv = parser.value("csv");
  if (parser.isSet("from")) cl.From = Number(parser, "from");
  if (parser.isSet("to")) cl.To = Number(parser, "to");
  // Checked once both are known, since either may still be its default: "--from 300" alone fails
  // because To is 247. The three comparisons together keep both ends within 0..65535.
  Require(cl.From >= 0 && cl.To <= 0xFFFF && cl.From <= cl.To, "--from/--to: addresses 0..65535, from no later than to");
  // Stays as the text given; the list is neither split nor checked here.
  if (parser.isSet("bauds")) cl.Bauds = parser.value("bauds");
  cl.DryRun = parser.isSet("dry-run");
  cl.WithAddress = parser.isSet("with-address");
  if (parser.isSet("reply-len")) {
    // Left unset without the option, so that a length from the command table can be told from one
    // the user gave.
    cl.ReplyLen = Number(parser, "reply-len");
    Require(*cl.ReplyLen >= 1 && *cl.ReplyLen <= 128, "--reply-len: 1 to 128 bytes");
  }
  return cl;
}

}  // namespace orlenta::cli
