#include <gtest/gtest.h>

#include <climits>

#include "DdsFiles.h"
#include "NamedPipes.h"
#include "TestFiles.h"
#include "TxOpenGLTex.h"

namespace {

const int noMipCount = -12345;

class DDSImageTest : public testing::Test {
protected:
    // Writes the file, reads it back; the places start as sentinels.
    std::unique_ptr<DDSImage> load(const DdsHeader &header, size_t dataBytes)
    {
        return loadBytes(ddsFile(header, countingBytes(dataBytes)));
    }

    std::unique_ptr<DDSImage> loadBytes(const Bytes &bytes)
    {
        writeBinaryFile(folder / "image.dds", bytes);
        mipCount = noMipCount;
        cubeMap = false;
        return loadDDS((folder / "image.dds").c_str(), &mipCount, &cubeMap);
    }

    TempFolder folder;
    int mipCount = noMipCount;
    bool cubeMap = false;
};

DdsHeader dxt(uint32_t width, uint32_t height, uint32_t linearSize, uint32_t mipMapCount,
              const char *fourCC = "DXT1")
{
    DdsHeader header;
    header.width = width;
    header.height = height;
    header.linearSize = linearSize;
    header.mipMapCount = mipMapCount;
    header.fourCC = fourCC;
    return header;
}

DdsHeader uncompressed(uint32_t width, uint32_t height, uint32_t bitCount, uint32_t blueMask,
                       uint32_t pitch)
{
    DdsHeader header = dxt(width, height, pitch, 0, "");
    header.bitCount = bitCount;
    header.blueMask = blueMask;
    return header;
}

DdsHeader asCubeMap(DdsHeader header)
{
    header.caps2 = 0x200;
    return header;
}

}

TEST_F(DDSImageTest, aTileOfTheConverterIsOneDxt1LevelAsStored)
{
    std::unique_ptr<DDSImage> image = load(dxt(256, 256, 32768, 0), 32768);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(256, image->width);
    EXPECT_EQ(256, image->height);
    EXPECT_EQ(GLenum{GL_COMPRESSED_RGBA_S3TC_DXT1_EXT}, image->format);
    ASSERT_EQ(32768, image->dataSize);
    EXPECT_EQ(countingBytes(32768), Bytes(image->data.get(), image->data.get() + 32768));
    EXPECT_EQ(0, mipCount);
    EXPECT_FALSE(cubeMap);
}

TEST_F(DDSImageTest, theDataSizeFollowsTheLinearSizeOrElseTheLevels)
{
    const struct {
        DdsHeader header;
        int dataSize;
    } cases[] = {
        {dxt(256, 256, 32768, 9), 65536},                 // linear size doubled for a mip chain
        {dxt(256, 256, 32768, 1), 32768},                 // a count of 1 is not doubled
        {dxt(10, 6, 0, 0), 3 * 2 * 8},                    // the largest level only
        {dxt(256, 256, 0, 1), 32768 + 8192},              // the count is the levels below the largest
        {dxt(8, 8, 0, 30), 32 + 8 + 8 + 8},               // a full chain ends at 1 x 1
        {dxt(5, 3, 0, 0, "DXT5"), 2 * 1 * 16},            //
        {uncompressed(5, 3, 24, 0xFF, 15), 45},           // the pitch times the height
        {uncompressed(5, 3, 24, 0xFF, 16), 48},           // padded rows
        {uncompressed(4, 2, 32, 0xFF, 16), 32},           //
        {uncompressed(4, 2, 24, 0xFF, 0), 24},            // no pitch: the levels, as for DXT
        {uncompressed(4, 4, 8, 0, 0), 16},                //
        {[] { auto h = uncompressed(4, 2, 24, 0, 12); h.mipMapCount = 2; return h; }(), 48},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.header.fourCC + " " + std::to_string(each.header.width) + " x " +
                     std::to_string(each.header.height));
        std::unique_ptr<DDSImage> image = load(each.header, static_cast<size_t>(each.dataSize));
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(each.dataSize, image->dataSize);
        EXPECT_EQ(static_cast<int>(each.header.mipMapCount), mipCount);
        if (each.dataSize > 0) {
            EXPECT_EQ(nullptr, load(each.header, static_cast<size_t>(each.dataSize) - 1)) << "one byte short";
        }
    }
}

TEST_F(DDSImageTest, uncompressedPixelsTakeTheirFormatFromBitCountAndBlueMask)
{
    const struct {
        uint32_t bitCount, blueMask;
        GLenum format;
    } cases[] = {
        {24, 0xFF, GL_BGR},      {24, 0x00FF0000, GL_RGB},  {32, 0xFF, GL_BGRA},  {32, 0x00FF0000, GL_RGBA},
        {8, 0xFF, GL_LUMINANCE}, {8, 0, GL_LUMINANCE},      {31, 0xFF, GL_BGR},   {39, 0, GL_RGBA},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.bitCount);
        int bytes = static_cast<int>(each.bitCount / 8);
        std::unique_ptr<DDSImage> image = load(uncompressed(2, 2, each.bitCount, each.blueMask, 0), 4 * bytes);
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(each.format, image->format);
        EXPECT_EQ(bytes, image->components);
        EXPECT_EQ(bytes, image->bytesPerPixel);
        EXPECT_EQ(4 * bytes, image->dataSize);
    }
}

TEST_F(DDSImageTest, otherFourCCsAreRefusedAfterTheMipCountIsReported)
{
    for (const char *fourCC : {"DXT2", "DXT4", "DX10", "ATI2", "dxt1"}) {
        SCOPED_TRACE(fourCC);
        EXPECT_EQ(nullptr, load(asCubeMap(dxt(4, 4, 16, 3, fourCC)), 1000));
        EXPECT_EQ(3, mipCount);
        EXPECT_FALSE(cubeMap);
    }
}

TEST_F(DDSImageTest, aCubeMapHoldsSixFaces)
{
    std::unique_ptr<DDSImage> image = load(asCubeMap(dxt(8, 8, 32, 0)), 6 * 32);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(6 * 32, image->dataSize);
    EXPECT_TRUE(cubeMap);
    image = load(asCubeMap(dxt(8, 8, 0, 3)), 6 * 56);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(6 * 56, image->dataSize);

    EXPECT_EQ(nullptr, load(asCubeMap(dxt(8, 8, 32, 0)), 5 * 32 + 31));
    EXPECT_TRUE(cubeMap) << "reported before the short data is found";
    EXPECT_EQ(nullptr, loadDDS((folder / "image.dds").c_str()));
}

TEST_F(DDSImageTest, filesThatAreNoDdsImagesGiveNone)
{
    EXPECT_EQ(nullptr, loadDDS((folder / "missing.dds").c_str()));
    EXPECT_EQ(nullptr, loadDDS(folder.path().c_str()));
    const std::string pipe = folder / "pipe.dds";
    makeNamedPipe(pipe);
    std::unique_ptr<DDSImage> piped;
    EXPECT_TRUE(endsWithoutWaitingForPipes({pipe}, [&] { piped = loadDDS(pipe.c_str()); }));
    EXPECT_EQ(nullptr, piped);
    Bytes file = ddsFile(dxt(4, 4, 8, 0), countingBytes(8));
    EXPECT_EQ(nullptr, loadBytes(Bytes(file.begin(), file.begin() + 127)));
    EXPECT_EQ(noMipCount, mipCount);
    file[3] = 'X';
    EXPECT_EQ(nullptr, loadBytes(file));
    EXPECT_EQ(noMipCount, mipCount);
}

// A texture reads the largest level of every face whatever the header says,
// so a header announcing less data than that is refused.
TEST_F(DDSImageTest, aHeaderAnnouncingLessThanTheLargestLevelIsRefused)
{
    const DdsHeader cases[] = {
        dxt(256, 256, 16, 0),                  // the linear size of one block
        dxt(256, 256, 16384, 9),               // doubled, still half the largest level
        dxt(5, 3, 16, 0, "DXT5"),              //
        asCubeMap(dxt(8, 8, 16, 0)),           // six faces of half a level
        uncompressed(5, 3, 24, 0xFF, 14),      // a pitch shorter than a row
        uncompressed(4, 4, 32, 0, 4),          //
        dxt(0x80000000u, 1, 8, 0),             // a width beyond a signed count
    };
    for (const DdsHeader &header : cases) {
        SCOPED_TRACE(header.fourCC + " " + std::to_string(header.width) + " x " + std::to_string(header.height));
        EXPECT_EQ(nullptr, load(header, 4096));
    }
}

// OpenGL makes no texture of them, so they are no images.
TEST_F(DDSImageTest, imagesWithASideOfZeroAreRefused)
{
    const DdsHeader cases[] = {
        dxt(0, 9, 0, 0, "DXT3"),          // a side of 0 counts as 1 in the levels
        dxt(9, 0, 48, 0),                 //
        dxt(0, 0, 0, 0),                  // no level at all
        uncompressed(0, 3, 24, 0, 0),     //
        uncompressed(4, 0, 8, 0, 4),      //
    };
    for (const DdsHeader &header : cases) {
        SCOPED_TRACE(header.fourCC + " " + std::to_string(header.width) + " x " + std::to_string(header.height));
        EXPECT_EQ(nullptr, load(header, 4096));
    }
}

TEST_F(DDSImageTest, pixelsOfNoOpenGLFormatAreRefused)
{
    for (uint32_t bitCount : {0u, 7u, 16u, 40u, 64u, 128u}) {
        SCOPED_TRACE(bitCount);
        EXPECT_EQ(nullptr, load(uncompressed(2, 2, bitCount, 0xFF, 0), 256));
        EXPECT_EQ(nullptr, load(uncompressed(2, 2, bitCount, 0xFF, 16), 256));
    }
}

// Sizes are counted without wrapping; whatever needs more than a signed
// 32-bit byte count or more than the file holds is refused before anything
// is allocated for it.
TEST_F(DDSImageTest, sizesBeyondAByteCountOrTheFileAreRefused)
{
    const DdsHeader cases[] = {
        dxt(256, 256, 0xFFFFFFFFu, 2),                   // doubled past 32 bits
        uncompressed(0x10000, 0x10000, 8, 0, 0x10000),   // pitch times height wraps to 0 in 32 bits
        uncompressed(0x8000, 0x10000, 8, 0, 0),          // levels of exactly 2^31 bytes
        dxt(0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFFu),   // the largest header there is
        asCubeMap(dxt(0x4000, 0x4000, 0x10000000, 0)),  // six faces pass the limit
        dxt(256, 256, 0x7FFFFFF0, 0),                    // fits a count, not the file
        asCubeMap(dxt(256, 256, 0, 8)),                  // a long chain, a short file
    };
    for (const DdsHeader &header : cases) {
        SCOPED_TRACE(std::to_string(header.width) + " x " + std::to_string(header.height));
        EXPECT_EQ(nullptr, load(header, 32768));
    }
}

TEST_F(DDSImageTest, theFilesOfNvcompressAndImageMagickAreRead)
{
    writeQuadrantPng(folder / "tile.png", 64);
    convertWithNvcompress(folder / "tile.png", folder / "nv.dds");
    convertWithImageMagick(folder / "tile.png", folder / "im.dds");
    const struct {
        const char *name;
        int mipCount;
    } files[] = {{"nv.dds", 0}, {"im.dds", 1}};
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        int count = noMipCount;
        bool cube = true;
        std::unique_ptr<DDSImage> image = loadDDS((folder / file.name).c_str(), &count, &cube);
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(64, image->width);
        EXPECT_EQ(64, image->height);
        EXPECT_EQ(GLenum{GL_COMPRESSED_RGBA_S3TC_DXT1_EXT}, image->format);
        EXPECT_EQ(16 * 16 * 8, image->dataSize);
        EXPECT_EQ(file.mipCount, count);
        EXPECT_FALSE(cube);
        Bytes bytes = readBinaryFile(folder / file.name);
        EXPECT_EQ(Bytes(bytes.begin() + 128, bytes.end()), Bytes(image->data.get(), image->data.get() + 2048));
    }
}
