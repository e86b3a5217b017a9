#include "TxOpenGLTex.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "GLCheck.h"
#include "platform/RegularFileOpen.h"

namespace {

const size_t headerSize = 128;  // the magic and the 124-byte header
const uint32_t cubeMapFlag = 0x200;
const uint32_t blueFirstMask = 0xFF;
const int cubeMapFaces = 6;

// Byte counts beyond a signed 32-bit count are refused; they stop here
// instead of wrapping.
const uint64_t largestByteCount = INT32_MAX;
const uint64_t tooManyBytes = largestByteCount + 1;

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

uint32_t readWord(const unsigned char *header, size_t offset)
{
    const unsigned char *bytes = header + offset;
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint32_t fourCC(const char *text)
{
    return readWord(reinterpret_cast<const unsigned char *>(text), 0);
}

bool isCompressed(GLenum format)
{
    return format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ||
           format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

// The bytes OpenGL reads per uncompressed pixel of this format.
uint64_t pixelSize(GLenum format)
{
    switch (format) {
    case GL_LUMINANCE:
        return 1;
    case GL_RGB:
    case GL_BGR:
        return 3;
    case GL_RGBA:
    case GL_BGRA:
        return 4;
    }
    return 0;
}

// 0 for a pixel format outside the subset read here.
GLenum chooseFormat(uint32_t code, int bytesPerPixel, uint32_t blueMask)
{
    if (code == fourCC("DXT1"))
        return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    if (code == fourCC("DXT3"))
        return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    if (code == fourCC("DXT5"))
        return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    if (code != 0)
        return 0;
    bool blueFirst = blueMask == blueFirstMask;
    switch (bytesPerPixel) {
    case 1:
        return GL_LUMINANCE;
    case 3:
        return blueFirst ? GL_BGR : GL_RGB;
    case 4:
        return blueFirst ? GL_BGRA : GL_RGBA;
    }
    return 0;  // no OpenGL format reads pixels of this size
}

uint64_t capped(uint64_t bytes)
{
    return std::min(bytes, tooManyBytes);
}

// One level of width x height pixels; a side of 0 counts as 1.
uint64_t levelBytes(GLenum format, uint64_t width, uint64_t height)
{
    width = std::max<uint64_t>(width, 1);
    height = std::max<uint64_t>(height, 1);
    if (isCompressed(format)) {
        uint64_t blockBytes = format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 8 : 16;
        return capped(capped(((width + 3) / 4) * ((height + 3) / 4)) * blockBytes);
    }
    return capped(capped(width * height) * pixelSize(format));
}

// Levels 0 to lastLevel of one face, ending early when both sides reach 0.
uint64_t chainBytes(GLenum format, uint64_t width, uint64_t height, uint64_t lastLevel)
{
    uint64_t bytes = 0;
    for (uint64_t level = 0; level <= lastLevel && (width > 0 || height > 0); ++level) {
        bytes = capped(bytes + levelBytes(format, width, height));
        width >>= 1;
        height >>= 1;
    }
    return bytes;
}

// The largest side of a texture that the GL context takes, asked once it is
// current. Without a context (files read outside the map) it sets no limit.
uint32_t largestSide()
{
    static GLint side = 0;
    if (side <= 0)
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side > 0 ? static_cast<uint32_t>(side) : UINT32_MAX;
}

// OpenGL takes no texture with a side of 0 or beyond its largest.
bool sideFits(uint32_t side)
{
    return side > 0 && side <= largestSide();
}

// Clears every error flag that OpenGL has set; true when there was one.
bool clearGLErrors()
{
    bool failed = false;
    while (glGetError() != GL_NO_ERROR)
        failed = true;
    return failed;
}

uint64_t bytesLeft(std::FILE *file)
{
    long position = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    long end = std::ftell(file);
    std::fseek(file, position, SEEK_SET);
    return position >= 0 && end > position ? static_cast<uint64_t>(end - position) : 0;
}

}

std::unique_ptr<DDSImage> loadDDS(const char *path, int *mipCount, bool *cubeMap)
{
    std::unique_ptr<std::FILE, FileCloser> file(openRegularFile(path));
    if (!file)
        return nullptr;
    unsigned char header[headerSize];
    if (std::fread(header, 1, headerSize, file.get()) != headerSize || std::memcmp(header, "DDS ", 4) != 0)
        return nullptr;

    auto image = std::make_unique<DDSImage>();
    uint32_t width = readWord(header, 16);
    uint32_t height = readWord(header, 12);
    uint32_t mipMapCount = readWord(header, 28);
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->components = image->bytesPerPixel = static_cast<int>(readWord(header, 88) >> 3);
    if (mipCount)
        *mipCount = static_cast<int>(mipMapCount);

    uint32_t code = readWord(header, 84);
    image->format = chooseFormat(code, image->bytesPerPixel, readWord(header, 100));
    if (image->format == 0)
        return nullptr;

    // The linear size, or for uncompressed pixels the pitch of one row.
    uint64_t size = capped(uint64_t{readWord(header, 20)} * (mipMapCount > 1 ? 2 : 1));
    if (code == 0)
        size = capped(size * height);
    if (size == 0)
        size = chainBytes(image->format, width, height, mipMapCount);

    bool sixFaces = (readWord(header, 112) & cubeMapFlag) != 0;
    if (cubeMap)
        *cubeMap = sixFaces;
    uint64_t faces = sixFaces ? cubeMapFaces : 1;
    size = capped(size * faces);

    if (!sideFits(width) || !sideFits(height))
        return nullptr;
    // A texture always reads the largest level of every face: a header that
    // announces less, or more than the file holds, is refused before anything
    // is allocated.
    if (size > largestByteCount || size < faces * chainBytes(image->format, width, height, 0) ||
        size > bytesLeft(file.get()))
        return nullptr;
    image->data.reset(new unsigned char[size]);
    image->dataSize = static_cast<int>(size);
    if (std::fread(image->data.get(), 1, size, file.get()) != size)
        return nullptr;
    return image;
}

TxOpenGLTex::TxOpenGLTex(const DDSImage &image, int mipLevels, bool cubeMap)
    : width(image.width), height(image.height), cubeMap(cubeMap)
{
    glGenTextures(1, &textureId);
    CHECK_GL();
    bind();
    GLenum target = cubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipLevels > 0 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (cubeMap)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    // Whatever OpenGL refuses of the image (a size beyond its limits, memory)
    // leaves no texture, and no error behind for the caller's checks.
    if (!upload(image, mipLevels)) {
        glDeleteTextures(1, &textureId);
        textureId = 0;
    }
}

TxOpenGLTex::~TxOpenGLTex()
{
    glDeleteTextures(1, &textureId);
}

void TxOpenGLTex::bind() const
{
    glBindTexture(cubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, textureId);
    CHECK_GL();
}

// Each level takes the bytes its sides give, consecutive in the data; the
// upload ends at the first level that the data does not hold whole. False
// when OpenGL refused a level, its error cleared.
bool TxOpenGLTex::upload(const DDSImage &image, int mipLevels) const
{
    bool compressed = isCompressed(image.format);
    GLint internalFormat = image.bytesPerPixel == 1 ? GL_LUMINANCE : image.bytesPerPixel == 4 ? GL_RGBA : GL_RGB;
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows are stored without padding
    uint64_t offset = 0;
    bool dataLeft = true, refused = false;
    for (int face = 0; face < (cubeMap ? cubeMapFaces : 1) && dataLeft && !refused; ++face) {
        GLenum target = cubeMap ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        int w = width, h = height;
        for (int level = 0; level <= mipLevels && (w != 0 || h != 0); ++level) {
            uint64_t bytes = levelBytes(image.format, static_cast<uint64_t>(w), static_cast<uint64_t>(h));
            dataLeft = offset + bytes <= static_cast<uint64_t>(std::max(image.dataSize, 0));
            if (!dataLeft)
                break;
            const unsigned char *pixels = image.data.get() + offset;
            GLsizei levelWidth = std::max(w, 1), levelHeight = std::max(h, 1);
            if (compressed)
                glCompressedTexImage2DARB(target, level, image.format, levelWidth, levelHeight, 0,
                                          static_cast<GLsizei>(bytes), pixels);
            else
                glTexImage2D(target, level, internalFormat, levelWidth, levelHeight, 0, image.format,
                             GL_UNSIGNED_BYTE, pixels);
            refused = clearGLErrors();
            if (refused)
                break;
            offset += bytes;
            w >>= 1;
            h >>= 1;
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return !refused;
}
