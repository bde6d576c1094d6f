#pragma once
// The line the port dialog chooses: a COM number and a speed.

#include <cstdint>

namespace orlenta {

struct TPortSettings {
  std::int32_t PortNum = 0;
  std::int32_t BaudRate = 0;

  friend bool operator==(const TPortSettings&, const TPortSettings&) = default;
};

}  // namespace orlenta
