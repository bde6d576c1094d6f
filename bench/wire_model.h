#pragma once
// What the simulated wire takes, as orlenta-sim --pace models it: 10 bits a character
// (start, 8 data, stop), the request's own time on the wire, the meter's turnaround,
// then the reply one character after another.

#include <cstdint>

#include "protocol/typeCMD.h"
#include "protocol/wire_time.h"

namespace orlenta::bench {

struct TWireModel {
  std::uint32_t Baud = 9600;
  double TurnaroundNs = 2'000'000;  // orlenta-sim's default

  double CharNs() const { return double{kBitsPerChar} * 1e9 / Baud; }
  double RequestNs() const { return CharNs() * kCommands[ReadValue].ReqLen; }
  double ReplyNs() const { return CharNs() * kCommands[ReadValue].AnsLen; }
  // The line is busy from the request's first byte to the reply's last, the
  // turnaround included.
  double BusyNs() const { return RequestNs() + TurnaroundNs + ReplyNs(); }
  // From the request's arrival to when the reply's first byte is due.
  double FirstByteDueNs() const { return RequestNs() + TurnaroundNs + CharNs(); }
};

}  // namespace orlenta::bench
