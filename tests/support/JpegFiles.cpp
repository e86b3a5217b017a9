#include "JpegFiles.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

Bytes encodeJpeg(int width, int height, const std::function<Rgb(int x, int y)> &pixel, int quality, bool progressive)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb colour = pixel ? pixel(x, y)
                               : Rgb{static_cast<unsigned char>(x * 255 / (width > 1 ? width - 1 : 1)),
                                     static_cast<unsigned char>(y * 255 / (height > 1 ? height - 1 : 1)), 128};
            row[x * 3] = colour.r;
            row[x * 3 + 1] = colour.g;
            row[x * 3 + 2] = colour.b;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes result(buffer, buffer + size);
    std::free(buffer);
    return result;
}

Bytes jpegSegment(unsigned char marker, const Bytes &content)
{
    size_t length = content.size() + 2;
    if (length > 0xFFFF)
        throw std::invalid_argument("segment content too long");
    Bytes segment = {0xFF, marker, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    segment.insert(segment.end(), content.begin(), content.end());
    return segment;
}

Bytes insertSegments(const Bytes &jpeg, const std::vector<Bytes> &segments, int after)
{
    size_t position = 2;
    for (int i = 0; i < after; ++i)
        position += 2 + (static_cast<size_t>(jpeg.at(position + 2)) << 8 | jpeg.at(position + 3));
    Bytes result(jpeg.begin(), jpeg.begin() + static_cast<long>(position));
    for (const Bytes &segment : segments)
        result.insert(result.end(), segment.begin(), segment.end());
    result.insert(result.end(), jpeg.begin() + static_cast<long>(position), jpeg.end());
    return result;
}

void writeBinaryFile(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes readBinaryFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
