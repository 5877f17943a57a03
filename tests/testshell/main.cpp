// The shell as the tests and measurements run it: the real program, plus two instruments
// that the installed one never carries, each switched on by the environment of the run.
#include "ExitAfterShown.h"
#include "SearchCompletionRecord.h"
#include "ShellProgram.h"

int main(int argc, char* argv[]) {
    return runShell(argc, argv, [](MainWindow& window) {
        SearchCompletionRecord::installIfAsked(&window);
        ExitAfterShown::installIfAsked(&window);
    });
}
