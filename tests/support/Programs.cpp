#include "Programs.h"

#include "platform/ProcessRun.h"

int runProgram(const std::vector<std::string> &arguments)
{
    return runAndWait(arguments);
}
