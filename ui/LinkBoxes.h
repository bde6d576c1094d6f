#pragma once
// The window's side of the device link: the one place where a failed exchange becomes
// its box, an error inside a reply step the standard box, and COM0 the port prompt.

#include "link/Outcome.h"

namespace orlenta {

class TDeviceLink;

// "Прибор не отвечает" or "Ошибка контрольной суммы !" in the error box; nothing for
// an accepted reply. A port error has its own message and reaches the standard box
// as the error of the handler that sent the request.
void ShowOutcome(TOutcome outcome);

// Gives the link the window's boxes and port prompt.
void AttachWindowFrontEnd(TDeviceLink& link);

}  // namespace orlenta
