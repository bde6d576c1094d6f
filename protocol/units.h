#pragma once
// The meter's unit codes, in the two lists the program has for them. They differ by
// design and are kept apart:
// - the unit selector of the "Параметры" page, with which a unit is written to the
//   meter: the code is the position in the list + 1, 1 to 15; the command-line tool
//   takes a unit by the same names;
// - the labels of the readings rows, 1 to 16: code 4 reads "Вар" where the page has
//   "ВАР", and 14 is "C", so that the page's "mA" and "mkA" (14, 15) label 15 and 16.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlenta {

// The unit selector of the "Параметры" page.
extern const std::array<const char*, 15> kUnitEntries;

// The code of an entry, by its exact name (UTF-8), or nothing.
std::optional<std::uint8_t> UnitCodeByName(std::string_view name);

// The labels of the readings rows.
extern const std::array<const char*, 16> UnitNames;

// The label for a code, UTF-8; a code the table does not name shows as "?" and the code.
std::string UnitLabel(std::uint8_t unit);

// The SI symbol of a code as the selector's list means it (1 "V" … 12 "Mvar", 13 "Hz",
// 14 "mA", 15 "µA"), UTF-8, for machines that read values (brokers, metrics); 16 (no
// unit) and codes outside the list have none.
std::optional<std::string_view> SiUnitSymbol(std::uint8_t unit);

}  // namespace orlenta
