// A configuration profile file as the window and orlenta-cli read it. Kept to the one call
// so that the include follows ProfileFromJson wherever it lives.
//
// A file is either refused with an error naming it, or every field is in range,
// and writing the profile and reading it again gives the same profile and the same text.
#include <QByteArray>
#include <QString>
#include <cfloat>
#include <cmath>
#include <string>

#include "device/Profile.h"
#include "protocol/cp1251.h"
#include "tests/fuzz/fuzz_check.h"

using namespace orlenta;

namespace {

const QString kFile = QStringLiteral("meter.json");

void CheckInRange(const TProfile& p) {
  const TDeviceInfo& s = p.Settings;
  FUZZ_CHECK(s.Serial.Year >= 2000 && s.Serial.Year <= 2255 && s.Brightness <= 2, "a field out of range");
  const TCp1251Text text = Utf8ToCp1251(s.Text);
  FUZZ_CHECK(text.Replaced == 0 && text.Bytes.size() <= 64, "a text the device cannot take");
  FUZZ_CHECK(s.Params.size() <= 3, "more than three parameters");
  for (std::size_t i = 0; i < s.Params.size(); ++i) {
    const TParamSettings& a = s.Params[i];
    FUZZ_CHECK(a.Number >= 1 && a.Number <= 3 && std::isfinite(a.Scale) && std::fabs(a.Scale) <= FLT_MAX,
               "a parameter out of range");
    for (std::size_t j = 0; j < i; ++j) FUZZ_CHECK(s.Params[j].Number != a.Number, "a parameter given twice");
  }
}

bool Same(const TProfile& a, const TProfile& b) {
  const TDeviceInfo& x = a.Settings;
  const TDeviceInfo& y = b.Settings;
  if (x.Params.size() != y.Params.size()) return false;
  for (std::size_t i = 0; i < x.Params.size(); ++i) {
    const TParamSettings& p = x.Params[i];
    const TParamSettings& q = y.Params[i];
    if (p.Number != q.Number || p.Scale != q.Scale || p.Unit != q.Unit || p.Dp != q.Dp) return false;
  }
  return a.ReadAt == b.ReadAt && x.Address == y.Address && x.Serial.Serial == y.Serial.Serial &&
         x.Serial.Year == y.Serial.Year && x.Serial.ParamCount == y.Serial.ParamCount && x.Brightness == y.Brightness &&
         x.MinSetpoint == y.MinSetpoint && x.MaxSetpoint == y.MaxSetpoint && x.OutputLevel == y.OutputLevel &&
         x.Text == y.Text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TProfile profile;
  try {
    profile = ProfileFromJson(json, kFile);
  } catch (const EProfileError& e) {
    FUZZ_CHECK(std::string(e.what()).starts_with("profile meter.json: "),
               std::string("a refusal that does not name the file: ") + e.what());
    return 0;
  }
  CheckInRange(profile);
  const QByteArray written = ProfileToJson(profile);
  TProfile again;
  try {
    again = ProfileFromJson(written, kFile);
  } catch (const EProfileError& e) {
    FUZZ_CHECK(false, std::string("a written profile does not read: ") + e.what() + "\n" + written.toStdString());
  }
  FUZZ_CHECK(Same(profile, again), "a written profile reads as another one:\n" + written.toStdString());
  FUZZ_CHECK(ProfileToJson(again) == written, "written twice, the profile's text differs");
  return 0;
}
