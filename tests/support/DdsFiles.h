#ifndef TOLVEX_DDS_FILES_H
#define TOLVEX_DDS_FILES_H

#include <cstdint>
#include <string>

#include "JpegFiles.h"

// The header fields of a DDS file that a test chooses; the others get the
// values a converter writes.
struct DdsHeader {
    uint32_t width = 256;
    uint32_t height = 256;
    uint32_t linearSize = 0;  // the pitch of a row for uncompressed pixels
    uint32_t mipMapCount = 0;
    std::string fourCC = "DXT1";  // "" for uncompressed pixels
    uint32_t bitCount = 0;
    uint32_t blueMask = 0;
    uint32_t caps2 = 0;  // 0x200: a cube map
};

// The 128 header bytes, then the pixel data.
Bytes ddsFile(const DdsHeader &header, const Bytes &data);

// Bytes 0, 1, 2, ... wrapping at 256, so that misplaced data shows.
Bytes countingBytes(size_t count);

// A PNG made by ImageMagick, of size x size pixels in four solid quadrants:
// red and green in the upper half, blue and white in the lower half.
void writeQuadrantPng(const std::string &path, int size);

// A PNG of size x size pixels in one colour of ImageMagick's names ("red").
void writeSolidPng(const std::string &path, int size, const std::string &colour);

// A tile whose side passes what OpenGL takes (16384 pixels under llvmpipe):
// a DXT1 file of 16385 x 4 pixels (32 KB).
Bytes tooWideDxt1File();

// A black PNG of any size, one bit a pixel, written with python3's zlib:
// about 33 KB at 16384 x 16384 pixels. Any side goes, 0 and those beyond
// what ImageMagick makes among them.
void writeBlackPng(const std::string &path, int width, int height);

// The DDS file of a PNG as the tile converter writes it: one DXT1 level.
void convertWithNvcompress(const std::string &png, const std::string &dds);

// The DDS file of a PNG as ImageMagick writes it: one DXT1 level, mip count 1.
void convertWithImageMagick(const std::string &png, const std::string &dds);

#endif
