#include "FileSizeLimit.h"

#include <csignal>

namespace {

// The refused write itself reports the failure.
void onFileSizeLimit(int) {}

}

void failWritesPastTheFileSizeLimit()
{
    struct sigaction action = {};
    action.sa_handler = onFileSizeLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &action, nullptr);
}
