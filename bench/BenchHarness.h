#pragma once

#include <chrono>
#include <functional>
#include <spawn.h>
#include <string>
#include <vector>

// The timing, median and printing that every benchmark program shares. A figure is the
// median over several runs of (measure / baseline), both taken in the same run, because
// only ratios stay stable on a noisy machine.

class Stopwatch {
public:
    Stopwatch()
        : m_start(std::chrono::steady_clock::now()) {}
    void restart() { m_start = std::chrono::steady_clock::now(); }
    double seconds() const;

private:
    std::chrono::steady_clock::time_point m_start;
};

struct Figure {
    std::string name;
    double target = 1.0;
    int runs = 5;
    int warmups = 1;
};

// One measurement: seconds, bytes or any other positive amount; a negative value means it
// failed, and the figure is then reported as failed.
using Measurement = std::function<double()>;

double medianOf(std::vector<double> values);

// Runs warmups + runs rounds of baseline then measure, prints the figure line with the
// median ratio and a "#" line with the median amounts. Returns the median ratio, or a
// negative value when a measurement failed.
double runFigure(const Figure& figure, const Measurement& baseline, const Measurement& measure,
                 const char* unit = "s");

// "<figure>  ratio=<median ratio>  target<=<target>", the line a script reads.
void printFigure(const std::string& name, double ratio, double target);
// A figure that could not be measured on this machine, with the reason on a "#" line.
void printUnmeasured(const std::string& name, double target, const std::string& reason);
// A comment line: "# " then the text.
void printNote(const std::string& text);

// Starts a program (argv, no shell, looked up on PATH) with extra environment variables in
// front of this process's; actions may be null. Returns its pid, or -1.
pid_t spawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   const posix_spawn_file_actions_t* actions = nullptr);

// Runs a program (argv, no shell) with stdin and stdout redirected to the given files
// ("" leaves them inherited) and returns the seconds from spawn to exit, or -1 when it
// could not run or exited with a failure.
double timeProcess(const std::vector<std::string>& argv, const std::string& stdinPath,
                   const std::string& stdoutPath, const std::vector<std::string>& extraEnv = {});

// Resident set size of this process in bytes, from /proc/self/statm.
long long residentBytes();
// A line of /proc/self/status in bytes ("VmHWM:", "RssAnon:").
long long statusBytes(const std::string& key);
// Resets the peak of the resident set (VmHWM) to the resident set now.
void resetPeakResident();
