/*
 * Tests readPngSize by writing bytes to a file in a TempFolder and reading the size back. Width
 * and height are the big-endian words at bytes 16 to 23, behind the PNG signature and the IHDR
 * chunk's length and type. Any 24-byte header with that signature and chunk type gives a size,
 * including a width of 0 and the full 32-bit range. A longer file is read only up to its header.
 * Empty, short or foreign files, and a missing file, give none.
 */
#include <gtest/gtest.h>

#include <vector>

#include "JpegFiles.h"
#include "PngHeader.h"
#include "TestFiles.h"

namespace {

// The signature, then the IHDR chunk's length (13), type and the two sides.
const Bytes header256x512 = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                             0,    0,   1,   0,   0,    0,    2,    0};

// The bytes are taken by value, so the shared header is left unchanged. The replacement must fit
// inside them, because std::copy overwrites and never grows the vector.
Bytes with(Bytes bytes, size_t at, std::vector<unsigned char> replacement)
{
    std::copy(replacement.begin(), replacement.end(), bytes.begin() + at);
    return bytes;
}

// A fresh folder for each call, so no case reads another case's file.
std::optional<PngSize> sizeOfFile(const Bytes &content)
{
    TempFolder folder;
    writeBinaryFile(folder / "tile.png", content);
    return readPngSize(folder / "tile.png");
}

}

TEST(PngHeader, givesTheSidesOfTheIhdrChunkReadBigEndian)
{
    struct Case {
        std::vector<unsigned char> sides;
        uint32_t width, height;
    };
    // Each row replaces bytes 16 to 23. For example, 0x00004000 is 16384. The last row checks that
    // the top bit of each word is kept unsigned.
    const Case cases[] = {
        {{0, 0, 1, 0, 0, 0, 2, 0}, 256, 512},
        {{0, 0, 0x40, 0, 0, 0, 0x40, 0}, 16384, 16384},
        {{0, 0, 0, 0, 0, 0, 0, 1}, 0, 1},
        {{0xff, 0xff, 0xff, 0xff, 0x80, 0, 0, 0}, 0xffffffffu, 0x80000000u},
    };
    for (const Case &c : cases) {
        std::optional<PngSize> size = sizeOfFile(with(header256x512, 16, c.sides));
        ASSERT_TRUE(size.has_value()) << c.width << " x " << c.height;
        EXPECT_EQ(c.width, size->width);
        EXPECT_EQ(c.height, size->height);
    }
}

TEST(PngHeader, readsOnlyTheFirst24BytesOfALongerFile)
{
    Bytes file = header256x512;
    // Pads to 100000 bytes with 0xab after the 24 header bytes.
    file.resize(100000, 0xab);
    std::optional<PngSize> size = sizeOfFile(file);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(256u, size->width);
    EXPECT_EQ(512u, size->height);
}

TEST(PngHeader, findsNoSizeInAFileThatDoesNotBeginAsAPng)
{
    // 23 bytes, one short of the header that readPngSize needs.
    Bytes shortByOne(header256x512.begin(), header256x512.end() - 1);
    const Bytes files[] = {
        {},
        shortByOne,
        with(header256x512, 0, {'G'}),
        with(header256x512, 7, {'\r'}),
        with(header256x512, 12, {'I', 'D', 'A', 'T'}),
        Bytes{'<', 'h', 't', 'm', 'l', '>', '4', '0', '4', ' ', 'N', 'o', 't', ' ', 'F', 'o', 'u', 'n', 'd', '<',
              '/', 'h', 't', 'm', 'l', '>'},
    };
    for (const Bytes &file : files)
        EXPECT_FALSE(sizeOfFile(file).has_value()) << file.size() << " bytes";
    TempFolder folder;
    EXPECT_FALSE(readPngSize(folder / "missing.png").has_value());
}
