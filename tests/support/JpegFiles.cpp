/*
 * Builds JPEG byte strings for tests. compress is the single path into libjpeg: it takes a colour
 * space, an optional Configure that runs after libjpeg's defaults, and a row filler, and returns
 * the file it writes to memory. The encode functions are thin callers of compress, and
 * encodeProgressivePanorama also builds a tall smooth picture by splicing copies of one encoded
 * row. segmentPosition and segmentEnd step from SOI over length-prefixed segments;
 * withAnnouncedSize, withScanCount, withRowsRepeated and withFrameMarkerInFirstScan use them to
 * patch copies of a file or splice scans into them. The two scan tables are static, so each call
 * that fills one overwrites what an earlier call set.
 */
#include "JpegFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

namespace {

// Sets the compressor's scans, sampling or other parameters after libjpeg's
// defaults.
using Configure = std::function<void(jpeg_compress_struct &info)>;

// Colour at full resolution (4:4:4) in four scans: the DC of all three
// components, then the AC of each one.
void setFullColourFourScans(jpeg_compress_struct &info)
{
    // Static because libjpeg keeps only the pointer in scan_info and reads the table later, in
    // jpeg_start_compress, after this function has returned.
    static jpeg_scan_info scans[4];
    // Fields in jpeg_scan_info order: three components (0, 1, 2), coefficients 0 to 0, which is
    // the DC only, and no successive approximation.
    scans[0] = {3, {0, 1, 2, 0}, 0, 0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        // Factor 1 on every component replaces the 2x2 that libjpeg's defaults give the first one,
        // so no component is subsampled.
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
        // Scans 1 to 3 each carry one component alone, with coefficients 1 to 63, which are all of
        // its AC.
        scans[c + 1] = {1, {c, 0, 0, 0}, 1, 63, 0, 0};
    }
    info.scan_info = scans;
    info.num_scans = 4;
}

// Sequential, each component in a scan of its own.
void setScanPerComponent(jpeg_compress_struct &info)
{
    // Sized for the most components libjpeg allows, and static for the same reason as the table
    // above.
    static jpeg_scan_info scans[MAX_COMPONENTS];
    for (int c = 0; c < info.num_components; ++c)
        scans[c] = {1, {c, 0, 0, 0}, 0, 63, 0, 0};
    info.scan_info = scans;
    info.num_scans = info.num_components;
}

// What libjpeg writes for the rows that fillRow gives it, each of width
// times components samples.
Bytes compress(int width, int height, int components, J_COLOR_SPACE space, int quality, const Configure &configure,
               const std::function<void(int y, JSAMPLE *row)> &fillRow)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // libjpeg's standard error manager: on a fatal error it ends the process instead of returning
    // to this code.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates buffer and grows it while writing, and sets size at the finish; the copy
    // below is followed by std::free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    // The defaults depend on the colour space and component count, so those must be set first.
    // Quality and configure come after so the defaults do not reset them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // A null Configure, as encodeCmykJpeg passes, leaves libjpeg's single interleaved sequential
    // scan.
    if (configure)
        configure(info);
    jpeg_start_compress(&info, TRUE);
    // One row buffer of width × components samples, refilled for each line.
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * static_cast<size_t>(components));
    for (int y = 0; y < height; ++y) {
        fillRow(y, row.data());
        JSAMPROW rows[1] = {row.data()};
        // Rows are handed over one at a time through a one-element array of row pointers.
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Flushes the last data and writes EOI; buffer and size are final only after this call.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes result(buffer, buffer + size);
    std::free(buffer);
    return result;
}

}

Bytes encodeJpeg(int width, int height, const std::function<Rgb(int x, int y)> &pixel, int quality, bool progressive)
{
    Configure configure = nullptr;
    // libjpeg chooses its own progressive scan sequence for the colour space.
    if (progressive)
        configure = [](jpeg_compress_struct &info) { jpeg_simple_progression(&info); };
    return compress(width, height, 3, JCS_RGB, quality, configure, [&](int y, JSAMPLE *row) {
        for (int x = 0; x < width; ++x) {
            // The default gradient for width 8: x = 7 gives 7 × 255 / 7 = 255 red, and x = 0 gives
            // 0. A width of 1 divides by 1, not by 0. Blue stays at 128.
            Rgb colour = pixel ? pixel(x, y)
                               : Rgb{static_cast<unsigned char>(x * 255 / (width > 1 ? width - 1 : 1)),
                                     static_cast<unsigned char>(y * 255 / (height > 1 ? height - 1 : 1)), 128};
            row[x * 3] = colour.r;
            row[x * 3 + 1] = colour.g;
            row[x * 3 + 2] = colour.b;
        }
    });
}

Bytes encodeSampledJpeg(int width, int height, const std::vector<Sampling> &components, Scans scans)
{
    int count = static_cast<int>(components.size());
    // Three components use RGB input, which libjpeg's defaults store as YCbCr. Any count other
    // than 1, 3 or 4 is encoded with no colour space.
    J_COLOR_SPACE space = count == 1 ? JCS_GRAYSCALE : count == 3 ? JCS_RGB : count == 4 ? JCS_CMYK : JCS_UNKNOWN;
    // Captures by reference, which is valid because compress calls this before encodeSampledJpeg
    // returns.
    auto configure = [&](jpeg_compress_struct &info) {
        for (int c = 0; c < count; ++c) {
            // For example, {{2, 2}, {1, 1}, {1, 1}} gives 4:2:0 for three components.
            info.comp_info[c].h_samp_factor = components[static_cast<size_t>(c)].h;
            info.comp_info[c].v_samp_factor = components[static_cast<size_t>(c)].v;
        }
        if (scans == Scans::progressive)
            jpeg_simple_progression(&info);
        if (scans == Scans::perComponent)
            setScanPerComponent(info);
    };
    return compress(width, height, count, space, 90, configure, [&](int y, JSAMPLE *row) {
        // Samples follow x × 5 + y × 3, truncated to 8 bits, so they vary along each row and down
        // the picture. For example, 300 becomes 44.
        for (int x = 0; x < width * count; ++x)
            row[x] = static_cast<JSAMPLE>(x * 5 + y * 3);
    });
}

Bytes encodeCmykJpeg(int width, int height)
{
    // Every sample of every pixel is 100, and libjpeg's defaults are used unchanged.
    return compress(width, height, 4, JCS_CMYK, 90, nullptr,
                    [&](int, JSAMPLE *row) { std::fill(row, row + static_cast<size_t>(width) * 4, 100); });
}

size_t segmentEnd(const Bytes &jpeg, size_t position)
{
    // The big-endian length counts its own two bytes but not the marker. FF E0 00 10 at p ends at
    // p + 2 + 16 = p + 18.
    return position + 2 + (static_cast<size_t>(jpeg.at(position + 2)) << 8 | jpeg.at(position + 3));
}

size_t segmentPosition(const Bytes &jpeg, std::initializer_list<unsigned char> markers)
{
    // Starts past SOI (FF D8) at the first segment's marker.
    size_t position = 2;
    while (std::find(markers.begin(), markers.end(), jpeg.at(position + 1)) == markers.end()) {
        // Entropy data follows SOS (DA) and has no length, so the walk stops there, or at a byte
        // that is not a marker. Reading past the end throws out_of_range.
        if (jpeg.at(position) != 0xFF || jpeg.at(position + 1) == 0xDA)
            throw std::invalid_argument("no such segment before the first scan");
        position = segmentEnd(jpeg, position);
    }
    return position;
}

Bytes withAnnouncedSize(const Bytes &jpeg, int width, int height)
{
    Bytes result = jpeg;
    // Only SOF0 (baseline) or SOF2 (progressive) is looked for; a file with any other frame type
    // throws.
    size_t frame = segmentPosition(result, {0xC0, 0xC2});
    // Frame header: marker, length (2), precision (1), then height and width big-endian at offsets
    // 5–6 and 7–8.
    result.at(frame + 5) = static_cast<unsigned char>(height >> 8);
    result.at(frame + 6) = static_cast<unsigned char>(height);
    result.at(frame + 7) = static_cast<unsigned char>(width >> 8);
    result.at(frame + 8) = static_cast<unsigned char>(width);
    return result;
}

Bytes craftedHugeBaseline()
{
    // An 8 × 8 picture of a single MCU whose header claims 65000 × 65000.
    return withAnnouncedSize(encodeJpeg(8, 8), 65000, 65000);
}

Bytes craftedHugeProgressive()
{
    return withAnnouncedSize(encodeJpeg(8, 8, nullptr, 90, true), 40000, 40000);
}

namespace {

// Where the entropy data after the scan header at position ends: at the
// next marker that is neither a stuffed 0xFF nor a restart marker.
size_t scanDataEnd(const Bytes &jpeg, size_t position)
{
    // The entropy data starts right after the SOS header.
    size_t end = segmentEnd(jpeg, position);
    // FF 00 is a stuffed byte and FF D0 to FF D7 are restart markers; any other FF pair ends the
    // data. If there is none, reading past the end throws.
    while (!(jpeg.at(end) == 0xFF && jpeg.at(end + 1) != 0 && (jpeg.at(end + 1) < 0xD0 || jpeg.at(end + 1) > 0xD7)))
        ++end;
    return end;
}

}

Bytes withScanCount(const Bytes &progressiveJpeg, int scans)
{
    int count = 0;
    size_t lastScan = 0, position = segmentPosition(progressiveJpeg, {0xDA});
    // Scans skip their entropy data, and other segments, such as tables between progressive scans,
    // are skipped by their length, up to EOI (D9).
    while (progressiveJpeg.at(position + 1) != 0xD9) {
        if (progressiveJpeg.at(position + 1) == 0xDA) {
            // The slice from the last SOS to EOI holds that scan's header and data.
            lastScan = position;
            ++count;
            position = scanDataEnd(progressiveJpeg, position);
        } else {
            position = segmentEnd(progressiveJpeg, position);
        }
    }
    Bytes result(progressiveJpeg.begin(), progressiveJpeg.begin() + static_cast<long>(position));
    // A file of 10 scans asked for 12 gets two more copies of its last scan. Asking for fewer than
    // there are removes nothing.
    for (; count < scans; ++count)
        result.insert(result.end(), progressiveJpeg.begin() + static_cast<long>(lastScan),
                      progressiveJpeg.begin() + static_cast<long>(position));
    // EOI and any bytes after it.
    result.insert(result.end(), progressiveJpeg.begin() + static_cast<long>(position), progressiveJpeg.end());
    return result;
}

namespace {

// The JPEG of one row of MCUs, each scan one restart interval, with the
// entropy data of each scan repeated `rows` times, a restart marker between
// each two. Its frame header still announces one row.
Bytes withRowsRepeated(const Bytes &oneRow, int rows)
{
    // Everything before the first scan, including the DRI segment that sets the restart interval,
    // is copied once.
    size_t position = segmentPosition(oneRow, {0xDA});
    Bytes result(oneRow.begin(), oneRow.begin() + static_cast<long>(position));
    while (oneRow.at(position + 1) != 0xD9) {
        bool scan = oneRow.at(position + 1) == 0xDA;
        // A scan ends after its entropy data; any other segment ends after its length.
        size_t end = scan ? scanDataEnd(oneRow, position) : segmentEnd(oneRow, position);
        result.insert(result.end(), oneRow.begin() + static_cast<long>(position), oneRow.begin() + static_cast<long>(end));
        // Only the entropy data, which starts after the SOS header, is repeated. Because each scan
        // is one restart interval, each copy decodes on its own.
        for (int row = 1; scan && row < rows; ++row) {
            result.push_back(0xFF);
            // Restart markers cycle D0 to D7 from the first copy on; with rows = 10 they are D0 …
            // D7, D0, D1.
            result.push_back(static_cast<unsigned char>(0xD0 + (row - 1) % 8));
            result.insert(result.end(), oneRow.begin() + static_cast<long>(segmentEnd(oneRow, position)),
                          oneRow.begin() + static_cast<long>(end));
        }
        position = end;
    }
    result.insert(result.end(), oneRow.begin() + static_cast<long>(position), oneRow.end());
    return result;
}

// Sky: red rising and blue falling from top to bottom, green from left to
// right, with grain of up to 16 levels either way when detailed.
void fillSkyRow(int width, int y, int height, bool detailed, unsigned int &noise, JSAMPLE *row)
{
    // Height 100 at y 50 gives red 140 and blue 170.
    int red = 90 + y * 100 / height, blue = 230 - y * 120 / height;
    for (int x = 0; x < width; ++x) {
        int grain = 0;
        if (detailed) {
            // A linear congruential step; noise persists across rows, so the grain differs from
            // row to row.
            noise = noise * 1103515245u + 12345u;
            // The top 5 bits (0 to 31) minus 16 give grain from −16 to 15.
            grain = static_cast<int>(noise >> 27) - 16;
        }
        row[x * 3] = static_cast<JSAMPLE>(red + grain);
        // Green runs from 100 at the left edge to just under 180 at the right.
        row[x * 3 + 1] = static_cast<JSAMPLE>(100 + x * 80 / width + grain);
        row[x * 3 + 2] = static_cast<JSAMPLE>(blue + grain);
    }
}

}

Bytes encodeProgressivePanorama(int width, int height, Detail detail)
{
    unsigned int noise = 1;
    // Grain makes every row differ, so the whole picture goes through libjpeg.
    if (detail == Detail::detailed)
        return compress(width, height, 3, JCS_RGB, 90, setFullColourFourScans,
                        [&](int y, JSAMPLE *row) { fillSkyRow(width, y, height, true, noise, row); });
    // Every row of blocks is the same: libjpeg writes one, with a restart
    // after each, and its entropy data is repeated.
    const int blockSide = 8;
    auto restartEveryRow = [](jpeg_compress_struct &info) {
        setFullColourFourScans(info);
        // A restart after each MCU row sets the interval to one row. A picture one block high then
        // has a single interval per scan and no restart markers in its data.
        info.restart_in_rows = 1;
    };
    // Eight rows, all using the colour of the middle row, with no grain.
    Bytes oneRow = compress(width, blockSide, 3, JCS_RGB, 90, restartEveryRow,
                            [&](int, JSAMPLE *row) { fillSkyRow(width, height / 2, height, false, noise, row); });
    // Height 1000 gives 125 rows of blocks. The frame header then announces the real size for the
    // spliced data.
    return withAnnouncedSize(withRowsRepeated(oneRow, (height + blockSide - 1) / blockSide), width, height);
}

Bytes withFrameMarkerInFirstScan(const Bytes &progressiveJpeg)
{
    Bytes result = progressiveJpeg;
    // The first byte of entropy data after the first SOS header.
    size_t entropyData = segmentEnd(result, segmentPosition(result, {0xDA}));
    // FF C2 is an SOF2 marker; fewer than 18 bytes of data make .at throw.
    result.at(entropyData + 16) = 0xFF;
    result.at(entropyData + 17) = 0xC2;
    return result;
}

Bytes jpegSegment(unsigned char marker, const Bytes &content)
{
    // The length counts its own two bytes, so content may be up to 65533 bytes.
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
    // Skips the first `after` segments by their length fields, as segmentEnd does, without
    // checking their markers.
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
    // Creates or truncates the file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream state covers both a failed open and a failed write.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes readBinaryFile(const std::string &path)
{
    // A missing file yields no bytes, not an exception.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
