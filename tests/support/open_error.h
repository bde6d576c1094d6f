#pragma once
// What a port says when it is first used: its opening error, or nothing.

#include <string>

#include "link/ComPort.h"

namespace orlenta::testing {

inline std::string OpenError(TComPort& port) {
  try {
    port.DiscardInput();
  } catch (const EComPortError& e) {
    return e.what();
  }
  return {};
}

}  // namespace orlenta::testing
