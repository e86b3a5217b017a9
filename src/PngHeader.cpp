/*
 * Reads the width and height that a PNG file announces in its header, without decoding the image.
 * The file is opened, read once and closed before the bytes are checked, so any path may be
 * passed.
 */
#include "PngHeader.h"

#include <cstdio>
#include <cstring>

namespace {

const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t bigEndian32(const unsigned char *bytes)
{
    // PNG stores its numbers with the most significant byte first: the bytes 00 00 01 00 give 256.
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

}

std::optional<PngSize> readPngSize(const std::string &path)
{
    unsigned char header[24];
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    // Signature, chunk length, chunk type "IHDR", width, height.
    if (got != sizeof header || std::memcmp(header, pngSignature, sizeof pngSignature) != 0 ||
        std::memcmp(header + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return PngSize{bigEndian32(header + 16), bigEndian32(header + 20)};
}
