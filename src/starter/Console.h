#pragma once

// The starter's terminal: its window title and the wait for a key.
namespace Console {

// Sets the terminal's title when standard output is a terminal; does nothing otherwise.
void setTitle(const char* title);

// Waits at most limitSeconds for a key on standard input, discarding what was typed before.
// Returns whether a key ended the wait. When standard input is not a terminal, or reaches its
// end, the wait runs its full time.
bool waitForKey(double limitSeconds);

} // namespace Console
