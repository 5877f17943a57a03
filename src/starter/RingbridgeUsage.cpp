#include "RingbridgeUsage.h"

#include "HandoffProtocol.h"
#include "ProgramVersion.h"

std::string ringbridgeHelpText() {
    return std::string(
               "Usage: ringbridge [FD | /N]\n"
               "  or:  ringbridge --number NUMBER [--name NAME] [--source SOURCE]\n"
               "  or:  ringbridge --mgetty TTY NUMBER NAME [RING [CALLED]]\n"
               "Read a caller's number from the modem and hand it to the Quorvex shell.\n"
               "One caller-ID session per start, begun as the call rings.\n"
               "\n"
               "  FD        the modem line as an open descriptor inherited from the program\n"
               "            that owns the modem; nothing is opened or locked\n"
               "  /N        the serial port COMN, that is /dev/ttyS(N-1); locked with\n"
               "            /var/lock/LCK..<device> while in use\n"
               "            without either, the PORT line of the mailer's control file\n"
               "  --number NUMBER  hand this number to the shell, with no port (a PBX or\n"
               "            SIP client that runs a command per call); SOURCE names the line\n"
               "            (--number, --name and --source in any order, each once)\n"
               "  --mgetty TTY NUMBER NAME [RING [CALLED]]\n"
               "            as mgetty's cnd-program: exit status 0 (answer) inside the\n"
               "            mailer's answer times, 1 (do not answer) outside them\n"
               "\n"
               "      --help     display this help and exit\n"
               "      --version  output version information and exit\n"
               "\n"
               "The control file is Ringbridge.ctl beside the program, else\n"
               "$XDG_CONFIG_HOME/quorvex/Ringbridge.ctl, or the file named by RINGBRIDGE_CTL.\n"
               "\n"
               "Exit status: 0 when the session ran to its end, 1 when no port is given\n"
               "(or the arguments are wrong), 2 when the port cannot be opened, is locked\n"
               "or is not a terminal device, 3 when SIGTERM, SIGINT or SIGHUP ended the\n"
               "session, 5 when the control file cannot be read. With --mgetty: 0 answer,\n"
               "1 do not answer.\n"
               "A number longer than ") +
           std::to_string(HandoffProtocol::MaxNumberLength) +
           " characters is not handed over.\n"
           "\n"
           "Full documentation: man ringbridge, /usr/share/doc/quorvex/caller-id.md\n";
}

std::string ringbridgeVersionText() {
    return programVersionText("ringbridge",
                              "The caller-ID starter of Quorvex, the telephone directory desk.");
}

std::optional<std::string> ringbridgeInformationFor(std::string_view firstArgument) {
    // The comparison is exact and case-sensitive, so "--HELP" or "--help=x" is not recognised.
    // Since just the first argument is passed in, a "--help" further along the command line has no
    // effect here.
    if (firstArgument == "--help")
        return ringbridgeHelpText();
    if (firstArgument == "--version")
        return ringbridgeVersionText();
    return std::nullopt;
}
