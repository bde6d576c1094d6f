#pragma once
// The kernel's RS-485 mode of a Linux serial port: RTS switches the line driver on
// while bytes go out and off after the last one, for a UART wired to a transceiver
// without a converter that switches by itself.

#include <string>

namespace orlenta {

// Sets the mode on an open descriptor; false, with the system's reason, when the port
// refuses it (a pseudo-terminal, a USB converter without it) or on another system.
bool EnableKernelRs485(int descriptor, std::string& why);

}  // namespace orlenta
