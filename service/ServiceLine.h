#pragma once
// The window's line for a service dialog: claimed from the window's routes and boxes,
// each exchange run to its end at the address given.
//
// Why the exchanges wait in a nested event loop rather than being driven by the ends
// of exchanges: the device's settings, profiles and the scan are shared with
// orlenta-cli as plain sequential code, one exchange after the other. The nested loop
// keeps the window alive meanwhile (the reply worker's hand-over, the time-out, the
// dialogs' "Остановить" and "Отмена", the traffic monitor all run in it), and the
// dialogs that start these exchanges are modal, so nothing else can send while they
// wait. "Остановить" and "Отмена" set a flag that is looked at between exchanges; the
// exchange on the line always runs to its end, at most the reply time-out.

#include <cstdint>

#include "device/LinkExchanger.h"
#include "link/LineClaim.h"

namespace orlenta {

class TServiceLine : public TLinkExchanger {
 public:
  TServiceLine(TDeviceLink& link, std::uint16_t address) : TLinkExchanger(link, address), claim_(link) {}

 private:
  TLineClaim claim_;
};

}  // namespace orlenta
