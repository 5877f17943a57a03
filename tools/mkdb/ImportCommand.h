#pragma once

#include <functional>
#include <memory>
#include <string>

class DirectoryWriter;
struct MkdbOptions;

// The exit codes of an import, beside those that every build has (0 done, 1 the target
// failed, 2 a bad command line).
constexpr int ExitSourceUnreadable = 3;
constexpr int ExitSourceRefused = 4;

// quorvex-mkdb --import: reads the source, checks it whole before the target is opened,
// writes it through the writer that openTarget makes and commits it, listing each case on
// the standard error (with a progress line when that is a terminal) and a closing
// summary on the standard output. Returns the exit code.
int runImport(const MkdbOptions& options,
              const std::function<std::unique_ptr<DirectoryWriter>()>& openTarget,
              const std::string& shownTarget);
