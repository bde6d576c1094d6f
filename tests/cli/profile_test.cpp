// save and load: one meter's settings into a profile file, and the file onto another
// meter, which then holds the same settings; a profile that is not right writes nothing.
#include <QJsonArray>
#include <QJsonDocument>
#include <functional>

#include "tests/cli/cli_fixture.h"

using namespace orlenta::clitest;

namespace {

// Meter 1 set apart from the defaults in every setting a profile carries; meter 2 keeps
// the defaults.
const std::vector<std::string> kMeter1Setup{
    "set brightness 2 1", "set min 20 1",   "set max 90 1",   "set level 1 1",      "set text \"Насосная 2\" 1",
    "set scale1 600 1",   "set unit1 5 1",  "set dp1 1 1",    "set scale3 75.5 1",  "set unit3 3 1",
};

// What load tells of meter 2 before writing it.
const std::vector<std::string> kChanges{
    "brightness: 1 -> 2",
    "min: 10 -> 20",
    "max: 110 -> 90",
    "output: nominal -> double",
    "text: ",
    "param 1: 250.0 unit 1 dp 2 -> 600.00 unit 5 dp 1",
    "param 3: 60.00 unit 13 dp 1 -> 75.50 unit 3 dp 1",
};

// Checks the lines in order, each by its beginning: rfind(x, 0) looks at position 0 alone and
// gives 0 just when the line starts with x. What follows the expected part is left open, which the
// text line needs because its old value is not spelled out in kChanges.
void ExpectChanges(const std::string& out) {
  const std::vector<std::string> lines = Lines(out);
  // Stops this function when the count is wrong, before the indexing below can run past the end;
  // the calling test goes on.
  ASSERT_EQ(lines.size(), kChanges.size()) << out;
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(kChanges[i], 0), 0u) << lines[i];
  EXPECT_NE(lines[4].find("-> \"Насосная 2 "), std::string::npos) << lines[4];
}

// Works on its own copy, so the caller's fields stay whole. A name that is not there is passed
// over without complaint, so a misspelt one would hide nothing and the comparison would still see
// that field.
std::map<std::string, std::string> Without(std::map<std::string, std::string> fields,
                                           const std::vector<std::string>& names) {
  for (const std::string& name : names) fields.erase(name);
  return fields;
}

QJsonObject Without(QJsonObject object, const std::vector<QString>& names) {
  for (const QString& name : names) object.remove(name);
  return object;
}

// Picks the requests that would change a meter, by the start of the command's name, and keeps
// their order. Load reads the meter before it compares, so the requests as a whole are not empty
// even when nothing is written.
std::vector<std::string> Writes(const std::vector<LoggedFrame>& requests) {
  std::vector<std::string> writes;
  for (const std::string& name : CommandNames(requests))
    if (name.rfind("Write", 0) == 0) writes.push_back(name);
  return writes;
}

// Starts two meters on one line for every test built on it, so the tests must not start the
// simulator again but name the meter with -a.
class ProfileTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    StartSim({"--address", "1", "--address", "2"}, kMeter1Setup);
  }

  // Meter 1's profile, saved by the program into the working folder.
  QString SaveMeter1(const QString& name = QStringLiteral("meter1.json")) {
    const QString file = WorkFile(name);
    // The serial number in the message shows that meter 1 answered. A wrong message is noted
    // without ending the test, and the path is returned all the same.
    EXPECT_EQ(CliOk({"-a", "1", "save", file}), "saved the settings of serial number 12345 to " + file.toStdString() + "\n");
    return file;
  }
};

TEST_F(ProfileTest, SavedFromOneMeterAndLoadedOntoAnotherMakesThemAlike) {
  const QString file = SaveMeter1();
  const QJsonObject profile = ParseObject(ReadText(file));
  EXPECT_EQ(profile["format"].toString(), "orlenta-profile");
  EXPECT_EQ(profile["version"].toInt(), 1);
  EXPECT_EQ(profile["serial"].toInt(), 12345);
  EXPECT_EQ(profile["address"].toInt(), 1);

  ExpectChanges(CliOk({"-a", "2", "load", file}));

  const QJsonObject one = CliJson({"-a", "1", "info", "--json"});
  const QJsonObject two = CliJson({"-a", "2", "info", "--json"});
  // The file holds meter 1's serial number and address too, yet loading must leave meter 2 its
  // own. That is why these two and the year are taken out before the comparison.
  EXPECT_NE(one["serial"], two["serial"]);
  EXPECT_EQ(two["address"].toInt(), 2);
  EXPECT_EQ(Without(two, {"address", "serial", "year"}), Without(one, {"address", "serial", "year"}))
      << QJsonDocument(one).toJson().toStdString() << QJsonDocument(two).toJson().toStdString();
  // The meters themselves, to the byte: the text's 64 bytes and each scale's float.
  EXPECT_EQ(Without(State(2), {"address", "serial", "year"}), Without(State(1), {"address", "serial", "year"}));

  // A second load finds no difference, scales included, which also shows that a value survives the
  // way through JSON and back without drifting.
  EXPECT_EQ(CliOk({"-a", "2", "load", file}), "the device already holds the profile's settings\n");
}

TEST_F(ProfileTest, DryRunListsTheChangesAndWritesNothing) {
  const QString file = SaveMeter1();
  // State and log mark are both taken after the save and before the load, so the check covers the
  // load alone: no write on the line, and no field of meter 2 changed.
  const auto before = State(2);
  const std::size_t mark = LogMark();

  ExpectChanges(CliOk({"-a", "2", "load", file, "--dry-run"}));
  EXPECT_EQ(Writes(RequestsSince(mark)), std::vector<std::string>{});
  EXPECT_FALSE(RequestsSince(mark).empty());  // it did read the meter to compare
  EXPECT_EQ(State(2), before);
}

QByteArray Json(const QJsonObject& object) { return QJsonDocument(object).toJson(); }

// The functions from here to ParamField make the content of a bad file from meter 1's good
// profile. This one ignores the profile and gives the text as it stands, for content that is no
// profile at all.
std::function<QByteArray(QJsonObject)> Text(const char* text) {
  return [text](QJsonObject) { return QByteArray(text); };
}

QByteArray Unchanged(QJsonObject p) { return Json(p); }

// The returned function runs much later than the table is built and keeps the name as a bare
// pointer, so pass a string literal. It changes its own copy of the profile.
std::function<QByteArray(QJsonObject)> Field(const char* name, QJsonValue value) {
  return [name, value](QJsonObject p) {
    p[name] = value;
    return Json(p);
  };
}

std::function<QByteArray(QJsonObject)> Missing(const char* name) {
  return [name](QJsonObject p) {
    p.remove(name);
    return Json(p);
  };
}

// Reading an array or object out of QJson gives a copy, so the changed parameter has to be put
// back into the array and the array back into the profile; without either step the file would stay
// good. The index counts from 0, the parameters' numbers from 1.
std::function<QByteArray(QJsonObject)> ParamField(int index, const char* name, QJsonValue value) {
  return [index, name, value](QJsonObject p) {
    QJsonArray params = p["parameters"].toArray();
    QJsonObject param = params[index].toObject();
    param[name] = value;
    params[index] = param;
    p["parameters"] = params;
    return Json(p);
  };
}

struct BadProfile {
  const char* name;
  std::function<QByteArray(QJsonObject)> make;  // from meter 1's good profile
  const char* said;
  std::vector<std::string> setup = {};  // control lines first
};

// Apart from the first two and the last, each case spoils one field of a good profile, so the
// message can be tied to it. Several sit just past a limit: brightness 3 after 0..2, 256 for a
// setpoint, 65 characters of text after 64. 1e39 fits a double but not a float, which ends near
// 3.4e38. The last file is good; its setup line leaves meter 2 with two parameters.
const std::vector<BadProfile> kBadProfiles{
    {"NotJson", Text("{ \"format\": "), "not JSON"},
    {"NotAnObject", Text("[1, 2, 3]"), "not a profile object"},
    {"OtherFormat", Field("format", "orlenta-settings"), "field 'format': not an orlenta profile"},
    {"OtherVersion", Field("version", 2), "field 'version'"},
    {"MissingField", Missing("max"), "field 'max': missing"},
    {"BrightnessAsText", Field("brightness", "2"), "field 'brightness'"},
    {"BrightnessOutOfRange", Field("brightness", 3), "field 'brightness': a whole number 0..2 is needed"},
    {"SetpointNotWhole", Field("min", 10.5), "field 'min'"},
    {"SetpointOutOfRange", Field("max", 256), "field 'max'"},
    {"TextAsNumber", Field("text", 5), "field 'text': a text is needed"},
    {"TextTooLong", Field("text", QString(65, 'x')), "field 'text': longer than 64"},
    {"TextOutsideTheCodePage", Field("text", "日本"), "field 'text': holds characters"},
    {"ParametersNotAList", Field("parameters", QJsonObject{}), "field 'parameters'"},
    {"ScaleAsText", ParamField(0, "scale", "600"), "field 'parameters[0].scale'"},
    {"ScaleBeyondSinglePrecision", ParamField(0, "scale", 1e39), "field 'parameters[0].scale'"},
    {"ParamNumberOutOfRange", ParamField(1, "number", 4), "field 'parameters[1].number'"},
    {"ParamGivenTwice", ParamField(2, "number", 1), "field 'parameters[2].number': given twice"},
    {"ParamTheMeterLacks", Unchanged, "sets parameter 3, the device has 2", {"set params 2 2"}},
};

class BadProfiles : public ProfileTest, public ::testing::WithParamInterface<BadProfile> {};

TEST_P(BadProfiles, AreRefusedWith2NamingTheFieldAndWriteNothing) {
  const BadProfile& c = GetParam();
  // Must come before the state is taken, or the setup's own change to meter 2 would look like the
  // load's.
  for (const std::string& line : c.setup) Sim(line);
  const QString good = SaveMeter1();
  const QString bad = WorkFile("bad.json");
  WriteText(bad, c.make(ParseObject(ReadText(good))));
  const auto before = State(2);
  const std::size_t mark = LogMark();

  const QStringList args{"-a", "2", "load", bad};
  const CliResult run = Cli(args);
  EXPECT_EQ(run.code, 2) << Describe(args, run);
  EXPECT_EQ(run.out, "");
  // The message has to name the file as well as the field.
  EXPECT_NE(run.err.find(bad.toStdString()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  // The profile is judged whole before the first write: a fault in parameters[2] must not leave
  // the brightness or setpoints already changed.
  EXPECT_EQ(Writes(RequestsSince(mark)), std::vector<std::string>{});
  EXPECT_EQ(State(2), before);
}

INSTANTIATE_TEST_SUITE_P(Files, BadProfiles, ::testing::ValuesIn(kBadProfiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
