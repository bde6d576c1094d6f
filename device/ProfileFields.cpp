/*
 * Builds the table that lets one loop read, write, compare or show any setting without knowing
 * which it is. Each row holds plain function pointers; ProfileFields picks the rows that apply to
 * a profile, repeating the parameter row for each parameter, and a TProfileField finds its row
 * again by its setting and passes its parameter number on. The order of the rows is the order of
 * the fields, so moving a row changes the order of writing.
 */
#include "device/ProfileFields.h"

#include <algorithm>

#include "device/Profile.h"
#include "protocol/float.h"

namespace orlenta {
namespace {

using TKind = TSettingValue::TKind;

// For a text that is empty or all spaces the search gives npos, and npos + 1 wraps to 0, so
// everything is erased. For "AB  " it gives 1, and the text is cut from position 2.
std::string RightTrimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A scale of 0.1 from a file is a double, while the same scale held as a float and widened again
// is about 0.100000001; as floats the two are equal.
bool SameScale(double a, double b) { return static_cast<float>(a) == static_cast<float>(b); }

// A setting of one byte (or the address) kept in a member of TDeviceInfo, read and
// written by a pair of the device's methods.
template <auto Member, auto ReadFn, auto WriteFn, TKind Kind = TKind::Number>
TProfileSettingRow ByteRow(TProfileSetting setting, const char* name, const char* title) {
  // The member and the methods are template arguments, so the lambdas capture nothing and convert
  // to the plain function pointers of the row.
  return {setting,
          name,
          title,
          [](TDeviceSettings& device, TDeviceInfo& info, std::uint8_t) { info.*Member = (device.*ReadFn)(); },
          [](TDeviceSettings& device, const TDeviceInfo& info, std::uint8_t) { (device.*WriteFn)(info.*Member); },
          [](const TDeviceInfo& a, const TDeviceInfo& b, std::uint8_t) { return a.*Member == b.*Member; },
          [](const TDeviceInfo& info, std::uint8_t) {
            return TSettingValue{Kind, info.*Member, {}, {}};
          }};
}

TProfileSettingRow TextRow() {
  return {TProfileSetting::Text,
          "text",
          "Дополнительная информация",
          [](TDeviceSettings& device, TDeviceInfo& info, std::uint8_t) { info.Text = device.ReadText(); },
          [](TDeviceSettings& device, const TDeviceInfo& info, std::uint8_t) { device.WriteText(info.Text); },
          [](const TDeviceInfo& a, const TDeviceInfo& b, std::uint8_t) {
            return RightTrimmed(a.Text) == RightTrimmed(b.Text);
          },
          [](const TDeviceInfo& info, std::uint8_t) {
            return TSettingValue{TKind::Text, 0, info.Text, {}};
          }};
}

TProfileSettingRow ParamRow() {
  return {TProfileSetting::Param,
          "param ",
          "Параметр ",
          [](TDeviceSettings& device, TDeviceInfo& info, std::uint8_t param) {
            // Appends and does not replace: info should not hold this parameter yet, or FindParam
            // goes on returning the older entry.
            info.Params.push_back(device.ReadParam(param));
          },
          [](TDeviceSettings& device, const TDeviceInfo& info, std::uint8_t param) {
            const TParamSettings* p = FindParam(info, param);
            // A parameter the profile lacks sends nothing and is no error.
            if (!p) return;
            TScaleWire wire{};
            // The scale and the decimal point travel together in wire, and the unit beside them,
            // so one request sets the whole parameter.
            FloatToBytes(wire.Bytes.data(), static_cast<float>(p->Scale));
            wire.Dp = p->Dp;
            device.WriteParam(p->Number, wire, p->Unit);
          },
          [](const TDeviceInfo& a, const TDeviceInfo& b, std::uint8_t param) {
            const TParamSettings* pa = FindParam(a, param);
            const TParamSettings* pb = FindParam(b, param);
            return pa && pb && SameScale(pa->Scale, pb->Scale) && pa->Unit == pb->Unit && pa->Dp == pb->Dp;
          },
          [](const TDeviceInfo& info, std::uint8_t param) {
            const TParamSettings* p = FindParam(info, param);
            // The kind stays Param even when the parameter is absent; the empty optional tells a
            // front end so.
            return TSettingValue{TKind::Param, 0, {}, p ? std::optional(*p) : std::nullopt};
          }};
}

std::vector<TProfileSettingRow> MakeRows() {
  using D = TDeviceSettings;
  using I = TDeviceInfo;
  using S = TProfileSetting;
  return {ByteRow<&I::Brightness, &D::ReadBrightness, &D::WriteBrightness>(S::Brightness, "brightness", "Яркость"),
          ByteRow<&I::MinSetpoint, &D::ReadMinSetpoint, &D::WriteMinSetpoint>(S::MinSetpoint, "min", "Уставка min, %"),
          ByteRow<&I::MaxSetpoint, &D::ReadMaxSetpoint, &D::WriteMaxSetpoint>(S::MaxSetpoint, "max", "Уставка max, %"),
          ByteRow<&I::OutputLevel, &D::ReadOutputLevel, &D::WriteOutputLevel, TKind::Level>(S::OutputLevel, "output",
                                                                                            "Аналоговый выход"),
          TextRow(),
          ParamRow(),
          ByteRow<&I::Address, &D::ReadAddress, &D::WriteAddress>(S::Address, "address", "Сетевой адрес")};
}

}  // namespace

// Built on the first call and never changed afterwards, so the references Row() hands out stay
// valid while the program runs.
const std::vector<TProfileSettingRow>& ProfileSettingRows() {
  static const std::vector<TProfileSettingRow> rows = MakeRows();
  return rows;
}

const TProfileSettingRow& TProfileField::Row() const {
  const auto& rows = ProfileSettingRows();
  // The result is dereferenced without a test for the end, so every value of TProfileSetting needs
  // a row in MakeRows.
  return *std::find_if(rows.begin(), rows.end(), [this](const TProfileSettingRow& r) { return r.Setting == Setting; });
}

std::string TProfileField::Name() const {
  // The row's name ends in a space, so parameter 2 gives "param 2".
  return Setting == TProfileSetting::Param ? Row().Name + std::to_string(Param) : Row().Name;
}

QString TProfileField::Title() const {
  const QString title = QString::fromUtf8(Row().Title);
  return Setting == TProfileSetting::Param ? title + QString::number(Param) : title;
}

// The pointer leads into info.Params and is lost when that vector grows, as it does when a further
// parameter is read into the same info.
const TParamSettings* FindParam(const TDeviceInfo& info, std::uint8_t number) {
  for (const TParamSettings& p : info.Params)
    if (p.Number == number) return &p;
  return nullptr;
}

std::vector<TProfileField> ProfileFields(const TDeviceInfo& profile, bool with_address) {
  std::vector<TProfileField> fields;
  for (const TProfileSettingRow& row : ProfileSettingRows()) {
    if (row.Setting == TProfileSetting::Param) {
      // Parameters keep the profile's own order: one holding 3 and then 1 gives param 3, param 1
      // after the text and before the address.
      for (const TParamSettings& p : profile.Params) fields.push_back({row.Setting, p.Number});
    } else if (row.Setting != TProfileSetting::Address || with_address) {
      fields.push_back({row.Setting});
    }
  }
  return fields;
}

// Has to be called before the first write to be of use, with the device's ParamCount already read.
// With a count of 2, a profile that sets parameter 3 throws.
void RequireFits(const TDeviceInfo& profile, const TDeviceInfo& device, const QString& file) {
  for (const TParamSettings& p : profile.Params)
    if (p.Number > device.Serial.ParamCount)
      throw EProfileError(QStringLiteral("profile %1: sets parameter %2, the device has %3")
                              .arg(file)
                              .arg(p.Number)
                              .arg(device.Serial.ParamCount)
                              .toStdString(),
                          QStringLiteral("parameters"));
}

}  // namespace orlenta
