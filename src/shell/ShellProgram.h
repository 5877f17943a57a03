#pragma once

#include <functional>

class MainWindow;

// The whole run of the shell: --help and --version, the single-instance rule, the splash, the
// main window and the event loop. prepareWindow, when given, sees the main window once it is
// made and before it is shown (a test build hangs its instruments there). Returns the exit
// code.
int runShell(int argc, char* argv[], const std::function<void(MainWindow&)>& prepareWindow = {});
