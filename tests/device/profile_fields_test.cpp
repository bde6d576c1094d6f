/*
 * Checks the list of profile fields built from a device's settings: their order and titles, which
 * field notices which change, and the kind of value each one yields. One sample device feeds the
 * tests, and the expected names and fixed indices rest on its two parameters, so a change to the
 * sample has to be carried into them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "device/ProfileFields.h"

using namespace orlenta;

namespace {

TDeviceInfo Settings() {
  TDeviceInfo info;
  info.Address = 5;
  info.Brightness = 1;
  info.MinSetpoint = 10;
  info.MaxSetpoint = 110;
  info.OutputLevel = 1;
  info.Text = "Щит №1";
  // The numbers 1 and 3 leave a gap, so a field named by position instead of by parameter number
  // would show up as "param 2". 173.2 has no exact binary form, so narrowing it to float really
  // changes the double; 250.0 would survive unchanged.
  info.Params = {{1, 250.0, 1, 2}, {3, 173.2, 4, 1}};
  return info;
}

std::vector<std::string> Names(const std::vector<TProfileField>& fields) {
  std::vector<std::string> names;
  for (const TProfileField& f : fields) names.push_back(f.Name());
  return names;
}

TEST(ProfileFields, EverySettingHasOneRowAndTheAddressComesLast) {
  std::set<TProfileSetting> seen;
  for (const TProfileSettingRow& row : ProfileSettingRows()) EXPECT_TRUE(seen.insert(row.Setting).second);
  // Seven rows give eight fields here: the parameters share one row, which yields a field for each
  // of the two.
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(ProfileSettingRows().back().Setting, TProfileSetting::Address);

  const std::vector<std::string> without = {"brightness", "min", "max", "output", "text", "param 1", "param 3"};
  EXPECT_EQ(Names(ProfileFields(Settings(), false)), without);
  std::vector<std::string> with = without;
  with.push_back("address");
  EXPECT_EQ(Names(ProfileFields(Settings(), true)), with);
  EXPECT_EQ(ProfileFields(Settings(), true)[5].Title(), QStringLiteral("Параметр 1"));
  EXPECT_EQ(ProfileFields(Settings(), true).back().Title(), QStringLiteral("Сетевой адрес"));
}

// What each setting compares, changed one at a time from the same settings.
TEST(ProfileFields, EachSettingComparesItselfAsTheDeviceKeepsIt) {
  struct TCase {
    const char* What;
    void (*Change)(TDeviceInfo&);
    std::string Differs;  // the one field that differs, or none
  };
  // An empty last string means the change must go unnoticed, as with trailing spaces or a scale
  // rounded to float.
  const TCase cases[] = {
      {"brightness", [](TDeviceInfo& i) { i.Brightness = 2; }, "brightness"},
      {"min", [](TDeviceInfo& i) { i.MinSetpoint = 0; }, "min"},
      {"max", [](TDeviceInfo& i) { i.MaxSetpoint = 100; }, "max"},
      {"output", [](TDeviceInfo& i) { i.OutputLevel = 0; }, "output"},
      {"text", [](TDeviceInfo& i) { i.Text = "Щит №2"; }, "text"},
      {"text with trailing spaces", [](TDeviceInfo& i) { i.Text += "   "; }, ""},
      {"scale in single precision", [](TDeviceInfo& i) { i.Params[1].Scale = static_cast<float>(173.2); }, ""},
      {"scale", [](TDeviceInfo& i) { i.Params[1].Scale = 173.3; }, "param 3"},
      {"unit", [](TDeviceInfo& i) { i.Params[0].Unit = 2; }, "param 1"},
      {"point", [](TDeviceInfo& i) { i.Params[0].Dp = 3; }, "param 1"},
      {"a parameter missing", [](TDeviceInfo& i) { i.Params.pop_back(); }, "param 3"},
      {"address", [](TDeviceInfo& i) { i.Address = 7; }, "address"},
  };
  const TDeviceInfo before = Settings();
  for (const TCase& c : cases) {
    // A fresh copy each time keeps one case's change out of the next.
    TDeviceInfo after = before;
    c.Change(after);
    std::string differs;
    // The fields come from the unchanged settings, so "param 3" is still compared after its
    // parameter is removed. Joining every differing name makes an unexpected extra one fail too.
    for (const TProfileField& f : ProfileFields(before, true))
      if (!f.Same(before, after)) differs += (differs.empty() ? "" : ",") + f.Name();
    EXPECT_EQ(differs, c.Differs) << c.What;
  }
}

TEST(ProfileFields, ValuesSayWhatKindTheyAre) {
  using TKind = TSettingValue::TKind;
  const TDeviceInfo info = Settings();
  const std::vector<TProfileField> fields = ProfileFields(info, true);
  EXPECT_EQ(fields[0].Value(info).Kind, TKind::Number);
  EXPECT_EQ(fields[0].Value(info).Number, 1u);
  EXPECT_EQ(fields[3].Value(info).Kind, TKind::Level);
  EXPECT_EQ(fields[4].Value(info).Text, "Щит №1");
  const TSettingValue param = fields[6].Value(info);
  // ASSERT ends the test here if the parameter is absent, before the dereferences below.
  ASSERT_TRUE(param.Param);
  EXPECT_EQ(param.Param->Number, 3);
  EXPECT_EQ(param.Param->Unit, 4);
  TDeviceInfo lacking = info;
  // Drops parameter 3, so fields[6] still reports the Param kind but holds no parameter.
  lacking.Params.pop_back();
  EXPECT_EQ(fields[6].Value(lacking).Kind, TKind::Param);
  EXPECT_FALSE(fields[6].Value(lacking).Param);
  EXPECT_EQ(fields[7].Value(info).Number, 5u);
}

}  // namespace
