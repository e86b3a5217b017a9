/*
 * Creates a single folder with mode 0755, less the umask.
 */
#include "DirectoryCreation.h"

#include <sys/stat.h>

bool makeDirectory(const std::string &path)
{
    return mkdir(path.c_str(), 0755) == 0;
}
