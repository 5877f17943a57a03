#pragma once

#include "RingbridgeProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The real quorvex-dial, run in a folder of its own: its runtime folder (where it makes the
// shell's dialer socket), its UUCP lock folder, HOME and the XDG folders all inside it.
class DialerFixture : public testing::Test {
protected:
    DialerFixture();
    // A dialer still running is ended as systemd ends it.
    ~DialerFixture() override;

    RingbridgeProcess::Options dialerOptions(const std::vector<std::string>& arguments) const;
    // Starts the dialer and waits until it serves; false (with its console) when it ended.
    ::testing::AssertionResult startDialer(const std::vector<std::string>& arguments);
    // The dialer's answer line to a request line (sent with its '\n'), without the '\n';
    // "<closed>" when it closed without one.
    std::string request(const std::string& line) const;
    std::string dialerSocket() const { return m_folder.file("run/quorvex/Dialvane"); }
    std::string lockFolder() const { return m_folder.file("lock"); }
    // Ends the started dialer by the signal and returns its exit status.
    int stopDialer(int signalNumber);

    TempFolder m_folder;
    std::unique_ptr<RingbridgeProcess> m_dialer;
};

std::string readWhole(const std::string& path);
void writeWhole(const std::string& path, const std::string& bytes);

// A connected client of the socket at path; -1 when none listens.
int connectTo(const std::string& path);
// Sends the line and its '\n'.
void sendLine(int handle, const std::string& line);
// Reads up to a '\n' or the peer's close (at most 20 s); the text without the '\n'.
std::string readLine(int handle);

// The arguments that the stand-in command was run with, in order, once it has written them.
std::vector<std::string> recordedArguments(const std::string& recordFile);
