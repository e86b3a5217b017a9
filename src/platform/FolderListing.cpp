/*
 * Lists a folder with readdir, puts the dot entries first, then sorts the rest by a case-folded
 * comparison with byte order as tie-break.
 */
#include "FolderListing.h"

#include <algorithm>
#include <dirent.h>

namespace {

// Folds only ASCII capitals; bytes above 127 stay as they are.
unsigned char foldCase(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}

bool listingOrderLess(const std::string &a, const std::string &b)
{
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        unsigned char x = foldCase(a[i]), y = foldCase(b[i]);
        if (x != y)
            return x < y;
    }
    // Example: "ab" comes before "ABC", as the common part folds equal and "ab" is shorter.
    if (a.size() != b.size())
        return a.size() < b.size();
    // Only names equal after folding reach here, so "B" sorts before "b" in byte order.
    return a < b;
}

bool listFolder(const std::string &path, std::vector<std::string> &names)
{
    DIR *folder = opendir(path.c_str());
    if (folder == nullptr)
        return false;
    bool dot = false, dotDot = false;
    std::vector<std::string> others;
    while (struct dirent *entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name == ".")
            dot = true;
        else if (name == "..")
            dotDot = true;
        else
            others.push_back(name);
    }
    closedir(folder);
    std::sort(others.begin(), others.end(), listingOrderLess);
    names.clear();
    if (dot)
        names.push_back(".");
    if (dotDot)
        names.push_back("..");
    names.insert(names.end(), others.begin(), others.end());
    return true;
}
