/*
 * Times work, reduces repeated runs to a median ratio and prints the result. runFigure drives the
 * callers' measurements in pairs and passes its figures to the print functions, which write to
 * stdout and flush at once. timeProcess builds on spawnProcess and waits for the child, so its
 * result can serve as a measurement. The memory readers take their numbers from Linux's /proc for
 * the calling process.
 */
#include "BenchHarness.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

double Stopwatch::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

// Sorts its own copy, so the caller's order is kept. An odd count gives the middle value, an even
// one the mean of the middle two: 1, 2, 3, 4 gives 2.5.
double medianOf(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double runFigure(const Figure& figure, const Measurement& baseline, const Measurement& measure,
                 const char* unit) {
    std::vector<double> ratios, baselines, measures;
    for (int round = 0; round < figure.warmups + figure.runs; ++round) {
        const double base = baseline();
        const double value = measure();
        // The baseline is the divisor, so zero fails there, while a measure of zero is valid. A
        // failure in a warmup round ends the figure too.
        if (base <= 0 || value < 0) {
            printUnmeasured(figure.name, figure.target, "a measurement failed");
            return -1;
        }
        if (round < figure.warmups)
            continue;
        ratios.push_back(value / base);
        baselines.push_back(base);
        measures.push_back(value);
    }
    // The median of the per-round ratios can differ from the ratio of the medians in the note:
    // baselines 1, 2, 4 with measures 2, 2, 12 give ratios 2, 1, 3 and a median of 2, but the
    // medians are 2 and 2.
    const double ratio = medianOf(ratios);
    char note[200];
    std::snprintf(note, sizeof note, "%s: median %.4g %s against baseline %.4g %s over %d runs",
                  figure.name.c_str(), medianOf(measures), unit, medianOf(baselines), unit,
                  figure.runs);
    printNote(note);
    printFigure(figure.name, ratio, figure.target);
    return ratio;
}

void printFigure(const std::string& name, double ratio, double target) {
    std::printf("%s  ratio=%.2f  target<=%g\n", name.c_str(), ratio, target);
    std::fflush(stdout);
}

void printUnmeasured(const std::string& name, double target, const std::string& reason) {
    printNote(name + ": " + reason);
    std::printf("%s  ratio=pending  target<=%g\n", name.c_str(), target);
    std::fflush(stdout);
}

void printNote(const std::string& text) {
    std::printf("# %s\n", text.c_str());
    std::fflush(stdout);
}

pid_t spawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   const posix_spawn_file_actions_t* actions) {
    // These pointers refer to the strings in argv, which must stay unchanged until the spawn call
    // returns. Both arrays end with a null pointer, as posix_spawnp requires.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The extra variables come first: getenv takes the first of a name.
    std::vector<char*> env;
    for (const std::string& e : extraEnv)
        env.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, args[0], actions, nullptr, args.data(), env.data()) == 0 ? pid : -1;
}

double timeProcess(const std::vector<std::string>& argv, const std::string& stdinPath,
                   const std::string& stdoutPath, const std::vector<std::string>& extraEnv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdinPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinPath.c_str(), O_RDONLY, 0);
    if (!stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const Stopwatch watch;
    const pid_t pid = spawnProcess(argv, extraEnv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waiting also reaps the child, so repeated rounds leave no zombies.
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    const double seconds = watch.seconds();
    // A child ended by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

long long residentBytes() {
    long long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // The second number is the resident set in pages: 2560 pages of 4096 bytes give 10485760.
        // When the file can't be read the result is 0.
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

long long statusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(key.size())) * 1024;
    return -1;
}

void resetPeakResident() {
    // The temporary stream closes at the end of the statement, which flushes the write to the
    // kernel.
    std::ofstream("/proc/self/clear_refs") << "5";
}
