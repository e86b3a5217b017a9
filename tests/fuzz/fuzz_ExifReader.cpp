// Feeds arbitrary files to the EXIF reader: it must neither crash, hang nor
// touch memory it does not own, whatever the photograph holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "ExifReader.h"
#include "MDFile.h"

namespace {

std::string folder;
const std::string name = "photo.jpg";

void removeFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The reader's console lines would bury the fuzzer's own.
    std::cout.setstate(std::ios::badbit);
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvex-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    folder = pattern;
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::FILE *photo = std::fopen((folder + "/" + name).c_str(), "wb");
    if (photo == nullptr || std::fwrite(data, 1, size, photo) != size || std::fclose(photo) != 0)
        std::abort();
    MDFile file(name, folder);
    ExifReader reader(file.getFullPath(), &file);
    reader.read();
    return 0;
}
