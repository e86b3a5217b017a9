/*
 * Installs a shell script named xdg-open in a temporary folder put first on PATH; each run appends
 * its argument count and first argument to the file opened in that folder. The destructor restores
 * PATH and the working folder, while calls and waitForMoreThan read the file the script writes.
 */
#include "DesktopOpenerStub.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

DesktopOpenerStub::DesktopOpenerStub(bool inItsFolder)
    : savedPath(std::getenv("PATH")), savedFolder(std::filesystem::current_path())
{
    writeTextFile(tools / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> \"" + tools / "opened" + "\"\n");
    // owner_all makes the script executable, which the shell needs to run it through PATH.
    std::filesystem::permissions(tools / "xdg-open", std::filesystem::perms::owner_all);
    setenv("PATH", (tools.path() + ":" + savedPath).c_str(), 1);
    if (inItsFolder)
        std::filesystem::current_path(tools.path());
}

DesktopOpenerStub::~DesktopOpenerStub()
{
    setenv("PATH", savedPath.c_str(), 1);
    std::filesystem::current_path(savedFolder);
}

std::string DesktopOpenerStub::calls() const
{
    return fileContent(tools / "opened");
}

bool DesktopOpenerStub::waitForMoreThan(size_t bytes) const
{
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 10 ms for up to 60 seconds; the final check decides the result, so a late write
    // still counts.
    while (calls().size() <= bytes && std::chrono::steady_clock::now() < giveUp)
        usleep(10000);
    return calls().size() > bytes;
}
