#ifndef TOLVEX_JPEG_FILES_H
#define TOLVEX_JPEG_FILES_H

#include <cstddef>
#include <functional>
#include <initializer_list>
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

// A CMYK JPEG written by libjpeg (Adobe segment, no JFIF), one colour for
// every pixel.
Bytes encodeCmykJpeg(int width, int height);

// The JPEG with its frame header (SOF) announcing another size: the image
// data stays that of the picture encoded.
Bytes withAnnouncedSize(const Bytes &jpeg, int width, int height);

// A progressive JPEG with its last scan repeated until it has `scans` scans;
// libjpeg only warns about the repetitions.
Bytes withScanCount(const Bytes &progressiveJpeg, int scans);

// A progressive JPEG with a second frame marker inside the entropy data of
// its first scan, of which it needs at least 18 bytes. libjpeg decodes every
// scan inside jpeg_start_decompress, after the pixel buffer exists, and
// fails there ("two SOF markers").
Bytes withFrameMarkerInFirstScan(const Bytes &progressiveJpeg);

// A progressive JPEG with its colour at full resolution (4:4:4), which
// libjpeg holds whole while decoding, as coefficients of 6 bytes a pixel, in
// four scans (the DC, then each component's AC). A detailed one is sky with
// grain all over, like foliage, encoded pixel by pixel. A smooth one is like
// fog, its colour changing only from left to right: it is written as fast as
// one row of blocks and takes under a hundredth of a byte a pixel on disk.
enum class Detail { smooth, detailed };
Bytes encodeProgressivePanorama(int width, int height, Detail detail);

// The sampling factors of one component, horizontal and vertical.
struct Sampling {
    int h, v;
};
enum class Scans {
    interleaved,   // sequential, all components in one scan
    progressive,   // libjpeg's own progression
    perComponent,  // sequential, each component in a scan of its own
};
// A JPEG written by libjpeg with one component for each sampling: grey for
// one, YCbCr for three, CMYK for four, of no colour space for other counts.
Bytes encodeSampledJpeg(int width, int height, const std::vector<Sampling> &components, Scans scans);

// Thumbnails of a few bytes whose headers announce huge pictures: a
// baseline one of 65000 x 65000 and a progressive one of 40000 x 40000.
Bytes craftedHugeBaseline();
Bytes craftedHugeProgressive();

// Where the first segment with one of these markers begins, walking the
// segments from SOI; throws when there is none up to the first scan.
size_t segmentPosition(const Bytes &jpeg, std::initializer_list<unsigned char> markers);
// Where the segment that begins at position ends.
size_t segmentEnd(const Bytes &jpeg, size_t position);

// One JPEG segment: FF, the marker, the big-endian length, the content.
Bytes jpegSegment(unsigned char marker, const Bytes &content);

// The JPEG with segments inserted after SOI and the first `after` segments.
Bytes insertSegments(const Bytes &jpeg, const std::vector<Bytes> &segments, int after = 0);

void writeBinaryFile(const std::string &path, const Bytes &bytes);
Bytes readBinaryFile(const std::string &path);

#endif
