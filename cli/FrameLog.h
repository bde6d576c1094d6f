#pragma once
// --verbose: every frame on standard error as it went over the line: the time, the
// direction, the bytes in hex and the command's name.

#include "link/Exchange.h"

namespace orlenta::cli {

class TFrameLog : public TExchangeListener {
 public:
  void RequestWritten(const TRequestWritten& e) override;
  void ExchangeEnded(const TExchangeEnd& e) override;
  void StrayBytes(const TStrayBytes& e) override;
};

}  // namespace orlenta::cli
