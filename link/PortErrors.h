#pragma once
// Words for a serial port that would not open.

#include <QString>
#include <cstdint>
#include <optional>

namespace orlenta {

enum class TOpenFailure { Missing, Busy, NoPermission, Other };

struct TOpenProblem {
  TOpenFailure Kind;
  QString Group;   // the group that owns the device, for NoPermission
  QString Detail;  // the system's own words, for Other
};

// What kept the device from opening, from the port's error code and the device itself.
TOpenProblem ClassifyOpenFailure(const QString& device, int serial_port_error, const QString& detail);

// A port chosen by its COM number is named by both, with the hint to map the number to
// its device; a device named by its path (no number) by the path alone.
QString OpenErrorText(std::optional<std::uint16_t> com_number, const QString& device, const TOpenProblem& problem);

}  // namespace orlenta
