#include "DesktopOpenerStub.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

DesktopOpenerStub::DesktopOpenerStub(bool inItsFolder)
    : savedPath(std::getenv("PATH")), savedFolder(std::filesystem::current_path())
{
    writeTextFile(tools / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> \"" + tools / "opened" + "\"\n");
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
    for (int i = 0; i < 1000 && calls().size() <= bytes; ++i)
        usleep(10000);
    return calls().size() > bytes;
}
