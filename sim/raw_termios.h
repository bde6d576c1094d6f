#pragma once
// Puts a terminal into the state a binary protocol needs.

#include <termios.h>

namespace orlenta::sim {

// Raw 8N1 at this speed: no echo, no line editing, no translation of any byte, no
// flow control, reads that never wait. Throws std::system_error.
void MakeRaw(int fd, speed_t speed);

}  // namespace orlenta::sim
