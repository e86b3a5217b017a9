#ifndef TOLVEX_PNG_HEADER_H
#define TOLVEX_PNG_HEADER_H

#include <cstdint>
#include <optional>
#include <string>

struct PngSize {
    uint32_t width;
    uint32_t height;
};

// The image size that a PNG file announces in its first 24 bytes (the
// signature, then the IHDR chunk); none when the file does not begin so.
std::optional<PngSize> readPngSize(const std::string &path);

#endif
