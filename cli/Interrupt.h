#pragma once
// Ctrl+C (and a polite kill) as a request to stop at the next safe point, so that a
// command in a loop finishes its line of output and closes its file.

namespace orlenta::cli {

// How often a wait looks whether it was interrupted.
inline constexpr int kInterruptCheckMs = 20;

void CatchInterrupt();
bool Interrupted();

// Runs the event loop for this long, or less when an interrupt comes.
void WaitUnlessInterrupted(int ms);

}  // namespace orlenta::cli
