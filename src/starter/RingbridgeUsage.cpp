#include "RingbridgeUsage.h"

#include "ProgramVersion.h"

std::string RingbridgeHelpText() {
    return "Usage: ringbridge [FD | /N]\n"
           "Read a caller's number from the modem and hand it to the Quorvex shell.\n"
           "One caller-ID session per start, begun as the call rings.\n"
           "\n"
           "  FD        the modem line as an open descriptor inherited from the program\n"
           "            that owns the modem; nothing is opened or locked\n"
           "  /N        the serial port COMN, that is /dev/ttyS(N-1); locked with\n"
           "            /var/lock/LCK..<device> while in use\n"
           "            without either, the PORT line of the mailer's control file\n"
           "\n"
           "      --help     display this help and exit\n"
           "      --version  output version information and exit\n"
           "\n"
           "The control file is Ringbridge.ctl beside the program, else\n"
           "$XDG_CONFIG_HOME/quorvex/Ringbridge.ctl, or the file named by RINGBRIDGE_CTL.\n"
           "\n"
           "Exit status: 0 when the session ran to its end, 1 when no port is given,\n"
           "2 when the port cannot be opened or is locked, 5 when the control file\n"
           "cannot be read.\n"
           "\n"
           "Full documentation: man ringbridge, /usr/share/doc/quorvex/caller-id.md\n";
}

std::string RingbridgeVersionText() {
    return ProgramVersionText("ringbridge",
                              "The caller-ID starter of Quorvex, the telephone directory desk.");
}

std::optional<std::string> RingbridgeInformationFor(std::string_view firstArgument) {
    if (firstArgument == "--help")
        return RingbridgeHelpText();
    if (firstArgument == "--version")
        return RingbridgeVersionText();
    return std::nullopt;
}
