#pragma once

class MainWindow;

// A testing aid for start-up measurements, switched on by QUORVEX_EXIT_AFTER_SHOWN=1: the
// shell quits as soon as its main window has been shown for the first time, writing no
// settings. Normal runs are untouched.
namespace ExitAfterShown {

inline constexpr const char* EnvironmentVariable = "QUORVEX_EXIT_AFTER_SHOWN";

// Whether the environment asks for it: set, not empty and not "0".
bool isAsked();
void installIfAsked(MainWindow* window);

} // namespace ExitAfterShown
