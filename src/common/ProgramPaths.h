#pragma once

#include <string>

// Where the programs find their files. A file beside the executable wins (a portable
// install); otherwise the per-user XDG folders are used. An environment variable can
// name a file directly, which the tests use.
namespace ProgramPaths {

// Folder of the running executable, with a trailing '/'.
std::string executableDirectory();

// $XDG_CONFIG_HOME/quorvex/ (default ~/.config/quorvex/), with a trailing '/'.
std::string configDirectory();

// $XDG_DATA_HOME/quorvex/ (default ~/.local/share/quorvex/), with a trailing '/'.
std::string dataDirectory();

// Creates a folder and its missing parents, each new one with mode 0700 (the rule for the
// per-user XDG folders). True when the folder exists afterwards.
bool makeUserFolder(const std::string& folder);

// The per-user folder that holds the programs' sockets: $XDG_RUNTIME_DIR/quorvex/, or
// /tmp/quorvex-<uid>/ without XDG_RUNTIME_DIR. Created with mode 0700 when missing.
// Returns an empty string when the folder exists but belongs to another user or is open
// to others, so that no socket is placed where a stranger could take it.
std::string runtimeDirectory();

// Full path of the shell's listening socket and of the dialer's socket.
std::string shellSocketPath();
std::string dialerSocketPath();

// A program file named fileName: the value of envVariable when it is set and not empty;
// else the file beside the executable when it exists there; else configDirectory()+fileName.
std::string locateProgramFile(const std::string& fileName, const char* envVariable);

// The shell's settings file, Quorvex.ini (environment: QUORVEX_SETTINGS).
std::string settingsFilePath();

// The demo directory database that `make run` builds (environment: QUORVEX_DEMO_DATABASE).
std::string demoDatabasePath();

} // namespace ProgramPaths
