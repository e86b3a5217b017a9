#ifndef TOLVEX_TX_OPENGL_TEX_H
#define TOLVEX_TX_OPENGL_TEX_H

#include <memory>

#include <GL/glew.h>

// The pixels of a DDS file in memory, as stored: every face, each with its
// levels from the largest down.
struct DDSImage {
    int width = 0;          // of the largest level
    int height = 0;
    int components = 0;     // bytes of an uncompressed pixel
    int bytesPerPixel = 0;  // the same; chooses the formats
    GLenum format = 0;      // an S3TC format, GL_LUMINANCE, GL_RGB, GL_BGR, GL_RGBA or GL_BGRA
    std::unique_ptr<unsigned char[]> data;
    int dataSize = 0;
};

// Reads a DXT1, DXT3 or DXT5 file, or one of uncompressed pixels of 1, 3 or
// 4 bytes. None when the file cannot be read, holds another format, has a
// side of 0 or one beyond what the current GL context takes, or its data is
// shorter than its header announces or than the largest level of each face.
// The places given receive the header's mip-map count and cube-map flag as
// soon as they are read, also when the file is refused later.
std::unique_ptr<DDSImage> loadDDS(const char *path, int *mipCount = nullptr, bool *cubeMap = nullptr);

// An OpenGL texture, 2-D or a cube map, uploaded once from a DDS image; it
// belongs to the GL context current at construction.
class TxOpenGLTex {
public:
    // Uploads the largest level and the mipLevels below it of every face, as
    // far as the image's data holds them; leaves the texture bound. When
    // OpenGL refuses a level, the texture name is released and no error
    // remains: see isLoaded.
    TxOpenGLTex(const DDSImage &image, int mipLevels, bool cubeMap);
    ~TxOpenGLTex();
    TxOpenGLTex(const TxOpenGLTex &) = delete;
    TxOpenGLTex &operator=(const TxOpenGLTex &) = delete;

    void bind() const;
    // False when OpenGL refused the image: there is no texture to bind.
    bool isLoaded() const { return textureId != 0; }

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    GLuint getTextureId() const { return textureId; }

private:
    bool upload(const DDSImage &image, int mipLevels) const;

    int width;
    int height;
    GLuint textureId = 0;
    bool cubeMap;
};

#endif
