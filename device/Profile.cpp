/*
 * Converts a meter's settings to indented JSON and back. Writing copies the fields as they are,
 * and the checks are made on reading: the format and version come first, then each field goes
 * through a TFieldReader, which fetches it, tests its type and range and throws EProfileError with
 * the field's full name. The list of parameters gets a reader of its own for each entry. The first
 * wrong field ends the reading, so a caller gets a whole profile or none.
 */
#include "device/Profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cfloat>
#include <cmath>

#include "device/IsoTime.h"
#include "protocol/cp1251.h"
#include "protocol/reply.h"

namespace orlenta {
namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// Checked access to the fields of one JSON object. The object is held by reference and has to
// outlive the reader; where_ is the prefix that places it in the file, empty for the top level.
class TFieldReader {
 public:
  TFieldReader(const QJsonObject& object, QString file, QString where)
      : object_(object), file_(std::move(file)), where_(std::move(where)) {}

  [[noreturn]] void Fail(const QString& field, const QString& why) const {
    throw EProfileError(QStringLiteral("profile %1: field '%2%3': %4").arg(file_, where_, field, why).toStdString(),
                        FieldName(field));
  }

  // The field's full name; a list entry that is not an object is named by itself.
  QString FieldName(const QString& field) const {
    // With the prefix "parameters[1]." the field "scale" gives "parameters[1].scale", and an empty
    // field gives "parameters[1]" once the dot is cut.
    const QString name = where_ + field;
    return name.endsWith(QLatin1Char('.')) ? name.chopped(1) : name;
  }

  QJsonValue Value(const QString& field) const {
    const QJsonValue v = object_.value(field);
    // A JSON null is a value, not undefined: it passes here and is refused by the caller's type
    // check.
    if (v.isUndefined()) Fail(field, QStringLiteral("missing"));
    return v;
  }

  int Integer(const QString& field, int min, int max) const {
    const QJsonValue v = Value(field);
    const double d = v.toDouble(NAN);
    // The range is tested while the number is still a double, so the cast below cannot overflow.
    // 2.0 passes as 2; 2.5 differs from its floor and is refused.
    if (!v.isDouble() || d != std::floor(d) || d < min || d > max)
      Fail(field, QStringLiteral("a whole number %1..%2 is needed").arg(min).arg(max));
    return static_cast<int>(d);
  }

  double Number(const QString& field) const {
    const QJsonValue v = Value(field);
    // A scale is narrowed to a float when it is written to a device, so a double beyond FLT_MAX,
    // such as 1e39, is refused here.
    if (!v.isDouble() || !std::isfinite(v.toDouble()) || std::fabs(v.toDouble()) > FLT_MAX)
      Fail(field, QStringLiteral("a number in single precision is needed"));
    return v.toDouble();
  }

  QString Text(const QString& field) const {
    const QJsonValue v = Value(field);
    if (!v.isString()) Fail(field, QStringLiteral("a text is needed"));
    return v.toString();
  }

 private:
  const QJsonObject& object_;
  QString file_;
  QString where_;
};

TParamSettings ParamFromJson(const QJsonValue& value, const QString& file, int index) {
  const QString where = QStringLiteral("parameters[%1].").arg(index);
  // The temporary empty object lives to the end of this statement, which is long enough, as Fail
  // throws within it.
  if (!value.isObject()) TFieldReader({}, file, where).Fail({}, QStringLiteral("an object is needed"));
  const QJsonObject object = value.toObject();
  const TFieldReader read(object, file, where);
  // A braced list is evaluated from left to right, so with several wrong fields the one named is
  // the first in this order.
  return {static_cast<std::uint8_t>(read.Integer("number", 1, 3)), read.Number("scale"),
          static_cast<std::uint8_t>(read.Integer("unit", 0, 255)), static_cast<std::uint8_t>(read.Integer("dp", 0, 255))};
}

}  // namespace

QByteArray ProfileToJson(const TProfile& profile) {
  const TDeviceInfo& s = profile.Settings;
  QJsonArray params;
  for (const TParamSettings& p : s.Params)
    params.append(QJsonObject{{"number", p.Number}, {"scale", p.Scale}, {"unit", p.Unit}, {"dp", p.Dp}});
  // QJsonObject keeps its keys sorted, so the file lists them alphabetically and not in the order
  // given here.
  const QJsonObject object{
      {"format", kProfileFormat},
      {"version", kProfileVersion},
      {"read_at", Utf8(IsoLocalTime(profile.ReadAt))},
      {"serial", s.Serial.Serial},
      {"year", s.Serial.Year},
      {"params", s.Serial.ParamCount},
      {"address", s.Address},
      {"brightness", s.Brightness},
      {"min", s.MinSetpoint},
      {"max", s.MaxSetpoint},
      {"output", s.OutputLevel},
      {"text", Utf8(s.Text)},
      {"parameters", params},
  };
  return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

TProfile ProfileFromJson(const QByteArray& json, const QString& file_name) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError)
    throw EProfileError(QStringLiteral("profile %1: not JSON: %2 at offset %3")
                            .arg(file_name, error.errorString())
                            .arg(error.offset)
                            .toStdString());
  if (!doc.isObject())
    throw EProfileError(QStringLiteral("profile %1: not a profile object").arg(file_name).toStdString());
  const QJsonObject object = doc.object();
  const TFieldReader read(object, file_name, {});
  // Tested before the other fields, so that some other JSON object is reported as not a profile
  // and not as one with a field missing.
  if (read.Text("format") != QLatin1String(kProfileFormat))
    read.Fail("format", QStringLiteral("not an orlenta profile"));
  // The wide range lets another version, say 2, reach the message about versions; a narrow one
  // would report it as a number out of range.
  if (read.Integer("version", 0, 1'000'000) != kProfileVersion)
    read.Fail("version", QStringLiteral("version %1 is the one this program reads").arg(kProfileVersion));

  TProfile profile;
  profile.ReadAt = QDateTime::fromString(read.Text("read_at"), Qt::ISODateWithMs);
  TDeviceInfo& s = profile.Settings;
  s.Serial.Serial = static_cast<std::uint16_t>(read.Integer("serial", 0, 0xFFFF));
  // 2000 plus one byte, hence 2255 at most.
  s.Serial.Year = read.Integer("year", 2000, 2255);
  s.Serial.ParamCount = static_cast<std::uint8_t>(read.Integer("params", 0, 255));
  s.Address = static_cast<std::uint16_t>(read.Integer("address", 0, 0xFFFF));
  s.Brightness = static_cast<std::uint8_t>(read.Integer("brightness", 0, 2));
  s.MinSetpoint = static_cast<std::uint8_t>(read.Integer("min", 0, 255));
  s.MaxSetpoint = static_cast<std::uint8_t>(read.Integer("max", 0, 255));
  s.OutputLevel = static_cast<std::uint8_t>(read.Integer("output", 0, 255));
  const QString text = read.Text("text");
  // The conversion serves the checks only: the length is counted in the device's one-byte
  // characters, where a Cyrillic letter is one byte and not the two of UTF-8. The profile itself
  // keeps the UTF-8 text.
  const TCp1251Text encoded = Utf8ToCp1251(text.toStdString());
  if (encoded.Replaced > 0) read.Fail("text", QStringLiteral("holds characters the device cannot show"));
  if (encoded.Bytes.size() > static_cast<std::size_t>(kInfoTextLen))
    read.Fail("text", QStringLiteral("longer than %1 characters").arg(kInfoTextLen));
  s.Text = text.toStdString();
  const QJsonValue params = read.Value("parameters");
  if (!params.isArray()) read.Fail("parameters", QStringLiteral("a list is needed"));
  const QJsonArray list = params.toArray();
  if (list.size() > 3) read.Fail("parameters", QStringLiteral("at most 3"));
  for (qsizetype i = 0; i < list.size(); ++i) {
    s.Params.push_back(ParamFromJson(list[i], file_name, static_cast<int>(i)));
    // Each entry is compared with those before it: numbers 1, 2, 1 fail at index 2 as
    // "parameters[2].number". FindParam returns the first match, so a second entry of the same
    // number would never be looked up.
    for (qsizetype j = 0; j < i; ++j)
      if (s.Params[j].Number == s.Params.back().Number)
        read.Fail(QStringLiteral("parameters[%1].number").arg(i), QStringLiteral("given twice"));
  }
  return profile;
}

}  // namespace orlenta
