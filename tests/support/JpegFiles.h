#ifndef TOLVEX_JPEG_FILES_H
#define TOLVEX_JPEG_FILES_H

#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct Rgb {
    unsigned char r, g, b;
};

// A JPEG written by libjpeg (with its JFIF APP0 segment), baseline unless
// progressive is set; pixel gives the colour of each pixel, a gradient when
// none is given.
Bytes encodeJpeg(int width, int height, const std::function<Rgb(int x, int y)> &pixel = nullptr,
                 int quality = 90, bool progressive = false);

// One JPEG segment: FF, the marker, the big-endian length, the content.
Bytes jpegSegment(unsigned char marker, const Bytes &content);

// The JPEG with segments inserted after SOI and the first `after` segments.
Bytes insertSegments(const Bytes &jpeg, const std::vector<Bytes> &segments, int after = 0);

void writeBinaryFile(const std::string &path, const Bytes &bytes);
Bytes readBinaryFile(const std::string &path);

#endif
