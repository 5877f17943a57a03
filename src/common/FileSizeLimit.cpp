#include "FileSizeLimit.h"

#include <csignal>

void reportWritesPastTheFileSizeLimit() {
    std::signal(SIGXFSZ, SIG_IGN);
}
