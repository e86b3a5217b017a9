/*
 * Saves fixture bytes as seed files of a fuzz target under the build tree, each named by a hash of
 * its content.
 */
#include "FuzzSeeds.h"

#include <cstdint>
#include <filesystem>
#include <sstream>

namespace {

// FNV-1a: the same fixture keeps one seed, however often the tests run.
std::string contentName(const Bytes &bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    std::ostringstream name;
    name << std::hex << hash;
    return name.str();
}

}

std::string fuzzSeedFolder(const std::string &target)
{
    return std::string(TOLVEX_BINARY_DIR) + "/fuzz-seeds/" + target;
}

void keepFuzzSeed(const std::string &target, const Bytes &bytes)
{
    std::string folder = fuzzSeedFolder(target);
    // An existing folder is no error, and equal fixtures get the same name, so keeping one again
    // overwrites its file instead of adding another.
    std::filesystem::create_directories(folder);
    writeBinaryFile(folder + "/" + contentName(bytes), bytes);
}
