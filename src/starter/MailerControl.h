#pragma once

#include <string>
#include <string_view>

// The two values the starter takes from the mailer's control file T-Mail.ctl.
struct MailerControlValues {
    std::string port;       // "COM<n>", or a device path; empty when no PORT line was found
    std::string answerList; // upper-cased; empty when no ANSWER line was found
};

// Reads the PORT and ANSWER lines of the file's text (already decoded to UTF-8). Reading stops
// at the line that completes the pair; before that a later line of a kind replaces the earlier.
MailerControlValues readMailerControl(std::string_view text);

// The mailer's PORT value as a port name: a value holding "/" names the device itself.
std::string mailerPortName(std::string_view portValue);
