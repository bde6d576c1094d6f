#pragma once
// How a service entry ends when something goes wrong: a cancel quietly, a device that
// does not answer with the box the window shows for it, anything else (a port, a
// profile that is not right, a file) with the standard box.

#include <QString>
#include <exception>
#include <utility>

#include "device/Exchanger.h"
#include "ui/LinkBoxes.h"
#include "ui/Support.h"

namespace orlenta {

// "Отмена" or "Остановить" was pressed: the entry ends where it is, without a box.
struct ECancelled {};

// Runs the entry; true when it ran to its end.
template <typename Fn>
bool RunService(Fn&& fn) {
  try {
    std::forward<Fn>(fn)();
    return true;
  } catch (const ECancelled&) {
  } catch (const EExchangeFailed& e) {
    if (e.Outcome() == TOutcome::PortError)
      ShowStandardError(QString::fromUtf8(e.what()));
    else
      ShowOutcome(e.Outcome());
  } catch (const std::exception& e) {
    ShowStandardError(QString::fromUtf8(e.what()));
  }
  return false;
}

}  // namespace orlenta
