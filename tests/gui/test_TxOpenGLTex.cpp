/*
 * Tests how TxOpenGLTex turns a DDSImage, either read by loadDDS or built by hand, into an OpenGL
 * 2-D or cube-map texture. The tests check the binding, filter and wrap parameters, internal
 * format, mip chain and compressed bytes per level and face, and the pixels drawn from it. Each
 * test gets a fresh fixture: a 63 x 42 GL window and a temporary folder that load writes DDS files
 * into. The query helpers read whatever texture is bound, so they only make sense after a
 * TxOpenGLTex constructor has bound its own name.
 */
#include <gtest/gtest.h>

#include "DdsFiles.h"
#include "GlTestWindow.h"
#include "TestFiles.h"
#include "TxOpenGLTex.h"

namespace {

// 21 pixels per texel of a 3 x 2 texture, so that pixel centres fall on
// texel centres.
const int windowWidth = 63, windowHeight = 42;

GLint textureParameter(GLenum target, GLenum name)
{
    // Starts at -1 so that a query that writes nothing returns a value no expected enum or size
    // can match.
    GLint value = -1;
    glGetTexParameteriv(target, name, &value);
    return value;
}

GLint levelParameter(GLenum target, GLint level, GLenum name)
{
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}

Bytes compressedLevel(GLenum target, GLint level)
{
    // The buffer is sized from the level's own compressed size and then read back whole; for level
    // 0 of an 8 x 8 DXT1 texture that is 2 x 2 blocks of 8 bytes, 32 bytes.
    Bytes bytes(static_cast<size_t>(levelParameter(target, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE)));
    glGetCompressedTexImage(target, level, bytes.data());
    return bytes;
}

int uploadedLevels(GLenum target)
{
    // Counts from level 0 up to the first level whose width is 0, so it gives the length of the
    // unbroken chain starting at the largest level and ignores anything after a gap.
    int levels = 0;
    while (levelParameter(target, levels, GL_TEXTURE_WIDTH) > 0)
        ++levels;
    return levels;
}

// The bound 2-D texture over the whole window, its first row at the bottom.
void drawTexturedWindow()
{
    // Texturing is enabled only for this one draw, so it stays off for the rest of the test.
    glEnable(GL_TEXTURE_2D);
    drawTexturedQuad(-1, -1, 1, 1);
    glDisable(GL_TEXTURE_2D);
}

class TxOpenGLTexTest : public testing::Test {
protected:
    std::unique_ptr<DDSImage> load(const DdsHeader &header, const Bytes &data)
    {
        // Writes the header and data as a DDS file and reads it back, so the result is null
        // whenever loadDDS refuses the file.
        writeBinaryFile(folder / "image.dds", ddsFile(header, data));
        return loadDDS((folder / "image.dds").c_str());
    }

    GlTestWindow window{windowWidth, windowHeight};
    TempFolder folder;
};

DdsHeader dxt1(uint32_t side, uint32_t mipMapCount, bool cubeMap = false)
{
    // Only the side, the mip count and caps2 are set, with caps2 0x200 only when cubeMap is true;
    // every other field keeps DdsHeader's defaults.
    DdsHeader header;
    header.width = header.height = side;
    header.mipMapCount = mipMapCount;
    header.caps2 = cubeMap ? 0x200 : 0;
    return header;
}

}

TEST_F(TxOpenGLTexTest, aTileOfNvcompressIsUploadedCompressedAndDrawn)
{
    writeQuadrantPng(folder / "tile.png", 64);
    convertWithNvcompress(folder / "tile.png", folder / "tile.dds");
    std::unique_ptr<DDSImage> image = loadDDS((folder / "tile.dds").c_str());
    ASSERT_NE(nullptr, image);
    // A 64 x 64 DXT1 level is 16 x 16 blocks of 8 bytes, 2048 bytes, which the size check below
    // expects.
    auto texture = std::make_unique<TxOpenGLTex>(*image, 0, false);
    image.reset();  // the texture keeps nothing of the image

    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLint>(texture->getTextureId()), bound);
    EXPECT_EQ(64, texture->getWidth());
    EXPECT_EQ(64, texture->getHeight());
    EXPECT_EQ(GL_LINEAR, textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_LINEAR, textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, textureParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, textureParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T));
    EXPECT_EQ(GL_TRUE, levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED));
    EXPECT_EQ(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT));
    EXPECT_EQ(2048, levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE));
    EXPECT_EQ(1, uploadedLevels(GL_TEXTURE_2D));

    drawTexturedWindow();
    // The quadrant tile puts red below-left, green below-right, blue above-left and white
    // above-right, with each read point well inside its quadrant.
    EXPECT_EQ((Rgba{255, 0, 0, 255}), readPixel(15, 10));
    EXPECT_EQ((Rgba{0, 255, 0, 255}), readPixel(47, 10));
    EXPECT_EQ((Rgba{0, 0, 255, 255}), readPixel(15, 31));
    EXPECT_EQ((Rgba{255, 255, 255, 255}), readPixel(47, 31));

    // The name is kept before the texture is destroyed so that glIsTexture can show the destructor
    // deleted it.
    GLuint name = texture->getTextureId();
    texture.reset();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(GLenum{GL_NO_ERROR}, glGetError());
}

TEST_F(TxOpenGLTexTest, uncompressedPixelsAreDrawnInTheirByteOrder)
{
    // Six pixels of 3 x 2, rows of 9 or 12 bytes that no padding may shift.
    const Rgba colours[6] = {{200, 10, 20, 30},  {40, 210, 50, 60},  {70, 80, 220, 90},
                             {100, 110, 120, 250}, {130, 140, 150, 160}, {5, 15, 25, 35}};
    // blueMask tells the loader the byte order: 0xFF puts blue first, giving BGR or BGRA, while
    // 0xFF0000 gives RGB or RGBA. The 8-bit case has no mask and becomes luminance.
    const struct {
        uint32_t bitCount, blueMask;
        GLenum format;
        GLint internalFormat;
    } cases[] = {{24, 0xFF, GL_BGR, GL_RGB},   {24, 0xFF0000, GL_RGB, GL_RGB}, {32, 0xFF, GL_BGRA, GL_RGBA},
                 {32, 0xFF0000, GL_RGBA, GL_RGBA}, {8, 0, GL_LUMINANCE, GL_LUMINANCE}};
    for (const auto &each : cases) {
        SCOPED_TRACE(each.format);
        Bytes data;
        for (const Rgba &c : colours) {
            Bytes pixel;
            if (each.format == GL_LUMINANCE)
                pixel = {c.r};
            else if (each.format == GL_BGR || each.format == GL_BGRA)
                pixel = {c.b, c.g, c.r, c.a};
            else
                pixel = {c.r, c.g, c.b, c.a};
            // Only the first bitCount / 8 bytes are kept, so the 24-bit formats drop the alpha
            // byte and luminance keeps only red.
            data.insert(data.end(), pixel.begin(), pixel.begin() + each.bitCount / 8);
        }
        DdsHeader header;
        header.width = 3;
        header.height = 2;
        header.fourCC = "";
        header.bitCount = each.bitCount;
        header.blueMask = each.blueMask;
        // The pitch is one row of 3 pixels: 9, 12 or 3 bytes. Rows of 9 or 3 bytes are not 4-byte
        // aligned, so the upload needs an unpack alignment of 1 and must restore the default of 4
        // afterwards.
        header.linearSize = 3 * each.bitCount / 8;
        std::unique_ptr<DDSImage> image = load(header, data);
        ASSERT_NE(nullptr, image);
        ASSERT_EQ(each.format, image->format);
        TxOpenGLTex texture(*image, 0, false);
        EXPECT_EQ(each.internalFormat, levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT));
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(4, alignment) << "the pixel store is left as it was";

        window.resetView();
        drawTexturedWindow();
        for (int i = 0; i < 6; ++i) {
            const Rgba &c = colours[i];
            // Alpha is expected to be 255 in every case, and luminance is expected as grey at the
            // red value.
            Rgba expected = each.format == GL_LUMINANCE ? Rgba{c.r, c.r, c.r, 255} : Rgba{c.r, c.g, c.b, 255};
            // Pixel i sits at column i % 3 and row i / 3, and its texel centre is at 10 + 21 *
            // index; pixel 4, for example, is read at (31, 31).
            EXPECT_EQ(expected, readPixel(10 + 21 * (i % 3), 10 + 21 * (i / 3))) << "pixel " << i;
        }
    }
    EXPECT_EQ(GLenum{GL_NO_ERROR}, glGetError());
}

TEST_F(TxOpenGLTexTest, mipLevelsUploadTheLevelsBelowTheLargestAsFarAsTheDataHoldsThem)
{
    const struct {
        // An 8 x 8 DXT1 chain is 32 bytes at level 0, then 8 bytes each at 4 x 4, 2 x 2 and 1 x 1,
        // which gives the data size below.
        uint32_t mipMapCount;  // in the file: 8 x 8 has 3 levels below the largest
        int mipLevels;
        int uploaded;
        GLint minFilter;
    } cases[] = {
        {3, 0, 1, GL_LINEAR},
        {3, 1, 2, GL_LINEAR_MIPMAP_NEAREST},
        {3, 3, 4, GL_LINEAR_MIPMAP_NEAREST},
        {3, 10, 4, GL_LINEAR_MIPMAP_NEAREST},  // the chain ends at 1 x 1
        {0, 3, 1, GL_LINEAR_MIPMAP_NEAREST},   // the data holds the largest level only
        {1, 3, 2, GL_LINEAR_MIPMAP_NEAREST},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(std::to_string(each.mipMapCount) + " levels in the file, " + std::to_string(each.mipLevels) +
                     " asked for");
        Bytes data = countingBytes(32 + 8 + 8 + 8);
        std::unique_ptr<DDSImage> image = load(dxt1(8, each.mipMapCount), data);
        ASSERT_NE(nullptr, image);
        TxOpenGLTex texture(*image, each.mipLevels, false);
        EXPECT_EQ(each.minFilter, textureParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER));
        ASSERT_EQ(each.uploaded, uploadedLevels(GL_TEXTURE_2D));
        size_t offset = 0;
        for (int level = 0; level < each.uploaded; ++level) {
            // Levels are expected back-to-back in the data, starting at offsets 0, 32, 40 and 48.
            Bytes expected(data.begin() + offset, data.begin() + offset + (level == 0 ? 32 : 8));
            EXPECT_EQ(expected, compressedLevel(GL_TEXTURE_2D, level)) << "level " << level;
            offset += expected.size();
        }
    }
    EXPECT_EQ(GLenum{GL_NO_ERROR}, glGetError());
}

TEST_F(TxOpenGLTexTest, aCubeMapUploadsSixFacesEachWithItsOwnChainInOrder)
{
    // Per face 4 x 4, 2 x 2 and 1 x 1: one block of 8 bytes each.
    const Bytes data = countingBytes(6 * 3 * 8);
    // A 4 x 4 cube with 2 levels below the largest has 3 levels per face, each a single 8-byte
    // block.
    std::unique_ptr<DDSImage> image = load(dxt1(4, 2, true), data);
    ASSERT_NE(nullptr, image);
    TxOpenGLTex texture(*image, 2, true);

    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    EXPECT_EQ(static_cast<GLint>(texture.getTextureId()), bound);
    EXPECT_EQ(GL_LINEAR_MIPMAP_NEAREST, textureParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_LINEAR, textureParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER));
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        EXPECT_EQ(GL_CLAMP_TO_EDGE, textureParameter(GL_TEXTURE_CUBE_MAP, wrap));
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 3; ++level) {
            // Each face is stored with its whole chain before the next face begins, so face 2
            // level 1 starts at (2 * 3 + 1) * 8 = 56.
            size_t offset = static_cast<size_t>(face * 3 + level) * 8;
            EXPECT_EQ(Bytes(data.begin() + offset, data.begin() + offset + 8),
                      compressedLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level))
                << "face " << face << " level " << level;
        }
    EXPECT_EQ(GLenum{GL_NO_ERROR}, glGetError());
}

// An image made by the caller may hold less than its sides and formats say;
// the upload ends before the first level beyond its data.
TEST_F(TxOpenGLTexTest, anImageHoldingLessThanItsLevelsIsUploadedOnlyAsFarAsItsData)
{
    DDSImage image;
    image.width = image.height = 4;
    image.format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    // Five whole 8-byte blocks plus 7 stray bytes: faces 0 to 4 each get their single level, and
    // face 5 gets none.
    image.dataSize = 5 * 8 + 7;
    image.data.reset(new unsigned char[static_cast<size_t>(image.dataSize)]());
    TxOpenGLTex cube(image, 0, true);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(face < 5 ? 1 : 0, uploadedLevels(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)) << "face " << face;

    image.format = GL_RGB;
    image.components = image.bytesPerPixel = 3;
    // A 4 x 4 RGB level needs 48 bytes; 47 is one short, so nothing is uploaded.
    image.dataSize = 4 * 4 * 3 - 1;
    TxOpenGLTex flat(image, 0, false);
    EXPECT_EQ(0, uploadedLevels(GL_TEXTURE_2D));
    EXPECT_EQ(GLenum{GL_NO_ERROR}, glGetError());
}

TEST_F(TxOpenGLTexTest, aFileWithASideBeyondWhatTheContextTakesIsRefused)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    uint32_t side = static_cast<uint32_t>(largest);
    const struct {
        uint32_t width, height;
        bool read;
    } cases[] = {{side, 4, true}, {4, side, true}, {side + 1, 4, false}, {4, side + 1, false}};
    for (const auto &each : cases) {
        SCOPED_TRACE(std::to_string(each.width) + " x " + std::to_string(each.height));
        DdsHeader header;
        header.width = each.width;
        header.height = each.height;
        // Block counts round each side up to whole 4 x 4 blocks; a side of 4 is one block.
        size_t blocks = (each.width + 3) / 4 * ((each.height + 3) / 4);
        // A side equal to GL_MAX_TEXTURE_SIZE is read, and one texel more is refused already by
        // loadDDS.
        EXPECT_EQ(each.read, load(header, countingBytes(blocks * 8)) != nullptr);
    }
    writeBinaryFile(folder / "wide.dds", tooWideDxt1File());
    EXPECT_EQ(nullptr, loadDDS((folder / "wide.dds").c_str()));
    EXPECT_EQ(GLenum{GL_NO_ERROR}, glGetError());
}

// Whatever OpenGL refuses to upload leaves no texture and no error behind,
// and the next texture is made as ever.
TEST_F(TxOpenGLTexTest, anImageThatOpenGLRefusesLeavesNoTextureAndNoError)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    DDSImage wide;
    wide.width = largest + 1;
    wide.height = 4;
    wide.format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    // With height 4 there is one block row, and (largest + 4) / 4 is (largest + 1) rounded up to
    // whole blocks.
    wide.dataSize = (largest + 4) / 4 * 8;
    wide.data.reset(new unsigned char[static_cast<size_t>(wide.dataSize)]());
    // One row of largest + 1 RGB pixels at 3 bytes each, one texel wider than the context takes.
    DDSImage flat = {largest + 1, 1, 3, 3, GL_RGB, nullptr, (largest + 1) * 3};
    flat.data.reset(new unsigned char[static_cast<size_t>(flat.dataSize)]());
    DdsHeader oblongCube = dxt1(8, 0, true);  // a cube map's faces must be square
    oblongCube.height = 4;
    // An 8 x 4 DXT1 face is 2 x 1 blocks, 16 bytes, times six faces; the loader accepts it, and
    // only the upload refuses it.
    std::unique_ptr<DDSImage> oblong = load(oblongCube, countingBytes(6 * 2 * 8));
    ASSERT_NE(nullptr, oblong);
    const struct {
        const char *name;
        const DDSImage &image;
        bool cubeMap;
    } cases[] = {{"compressed", wide, false}, {"uncompressed", flat, false}, {"cube map", *oblong, true}};
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        TxOpenGLTex texture(each.image, 0, each.cubeMap);
        // A refused upload reports not loaded and id 0, leaves no GL error pending and leaves no
        // texture bound.
        EXPECT_FALSE(texture.isLoaded());
        EXPECT_EQ(0u, texture.getTextureId());
        EXPECT_EQ(GLenum{GL_NO_ERROR}, glGetError());
        GLint bound = -1;
        glGetIntegerv(each.cubeMap ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(0, bound) << "the name was released";
    }

    writeQuadrantPng(folder / "tile.png", 64);
    convertWithNvcompress(folder / "tile.png", folder / "tile.dds");
    // After the refusals a normal tile must still load and draw, with the unpack alignment still
    // at 4.
    TxOpenGLTex next(*loadDDS((folder / "tile.dds").c_str()), 0, false);
    EXPECT_TRUE(next.isLoaded());
    drawTexturedWindow();
    EXPECT_EQ((Rgba{255, 0, 0, 255}), readPixel(15, 10));
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(4, alignment);
}
