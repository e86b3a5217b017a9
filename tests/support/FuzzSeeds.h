#ifndef TOLVEX_FUZZ_SEEDS_H
#define TOLVEX_FUZZ_SEEDS_H

#include <string>

#include "JpegFiles.h"

// Keeps a fixture as a seed of a fuzz target: the file
// fuzzSeedFolder(target) + "/" + a name taken from its content.
void keepFuzzSeed(const std::string &target, const Bytes &bytes);

// The seed folder of a fuzz target under the build tree.
std::string fuzzSeedFolder(const std::string &target);

#endif
