#pragma once

#include <string>
#include <string_view>
#include <vector>

// The command line of quorvex-dial: one way of dialling, and its times.
struct DialerOptions {
    std::string device;               // --port: the modem's device
    std::vector<std::string> command; // --command: the program and its arguments
    long long holdMs = 5000;          // --hold
    long long waitMs = 8000;          // --wait
    std::string socketPath;           // --socket; empty: the shell's dialer socket
    bool help = false;
    bool version = false;
    std::string usageError; // empty when the line is good
};

DialerOptions parseDialerOptions(const std::vector<std::string_view>& arguments);

std::string dialerHelpText();
std::string dialerVersionText();
