#include "Programs.h"

#include "platform/ProcessRun.h"

namespace {

// Far longer than any program a test runs takes on a busy machine.
const double longestRunSeconds = 60;

}

int runProgram(const std::vector<std::string> &arguments)
{
    return runAndWait(arguments, longestRunSeconds);
}
