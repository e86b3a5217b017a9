// Opens a folder of large photographs with an EXIF block as a camera writes
// it, with the files in the page cache, and compares the time with exiftool
// reading the same tags.
//
//     bench_exif_folder [PHOTOGRAPHS [MEGABYTES]]     (default 1000 5)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ExifBuilder.h"
#include "MDFolder.h"
#include "TestFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A camera's block: IFD0, the EXIF and GPS directories and IFD1 with its
// thumbnail, which lies inside the block.
Bytes cameraExif(const Bytes &thumbnail)
{
    ExifIfd exif;
    // Rationals are numerator and denominator pairs, so {56, 10} stands for 5.6; the LONG
    // dimensions and the SHORT values follow the types a camera uses.
    exif.rationals(0x829A, {{1, 250}})
        .rationals(0x829D, {{56, 10}})
        .number(0x8827, exifShort, 400)
        .number(0x9209, exifShort, 16)
        .number(0xA002, exifLong, 6000)
        .number(0xA003, exifLong, 4000);
    ExifIfd gps;
    gps.text(1, "N").rationals(2, {{48, 1}, {8, 1}, {137544, 10000}});
    gps.text(3, "E").rationals(4, {{11, 1}, {34, 1}, {313752, 10000}});
    ExifIfd ifd1;
    // The thumbnail's bytes go in as the data of tag 0x201, and tag 0x202 gives their length, so
    // both agree by construction.
    ifd1.data(0x201, exifLong, 1, thumbnail).number(0x202, exifLong, static_cast<std::uint32_t>(thumbnail.size()));
    ExifIfd ifd0;
    ifd0.text(0x10F, "Maker").text(0x110, "Model X").number(0x112, exifShort, 6).text(0x132, "2012:11:12 10:00:00");
    // IFD0 points to the EXIF and GPS directories and has IFD1 as its next directory, and
    // tiffBlock lays all four out together.
    ifd0.pointer(0x8769, exif).pointer(0x8825, gps).next(ifd1);
    return tiffBlock(ifd0);
}

// A real JPEG of noise with the camera's block first, about `bytes` long.
Bytes photograph(std::size_t bytes)
{
    std::mt19937 random(1);
    auto noise = [&random](int, int) {
        return Rgb{static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                   static_cast<unsigned char>(random())};
    };
    // Measures the bytes per pixel of noise at quality 95 on a 256 x 256 sample, then sizes a
    // square image to reach about `bytes`: at 3 bytes a pixel, 5 MB gives a side of sqrt(5e6 / 3),
    // about 1290.
    double bytesPerPixel = static_cast<double>(encodeJpeg(256, 256, noise, 95).size()) / (256 * 256);
    // The side never falls below 16, so a tiny request still gives an image.
    int side = std::max(16, static_cast<int>(std::sqrt(static_cast<double>(bytes) / bytesPerPixel)));
    Bytes image = encodeJpeg(side, side, noise, 95);
    Bytes exif = jpegSegment(0xE1, exifContent(cameraExif(encodeJpeg(160, 120))));
    return insertSegments(image, {exif}, 0);
}

double openFolder(const std::string &path, std::size_t &filesWithModel)
{
    // The folder's console output goes to a discarded stream while it is timed, and both streams
    // are put back before the count.
    std::ostringstream ignored;
    std::streambuf *out = std::cout.rdbuf(ignored.rdbuf());
    std::streambuf *err = std::cerr.rdbuf(ignored.rdbuf());
    Clock::time_point start = Clock::now();
    MDFolder folder(path);
    double elapsed = millisecondsSince(start);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    // The count of files with a deviceModel property shows that the EXIF blocks were read, and it
    // is taken outside the timing.
    filesWithModel = 0;
    for (const auto &file : folder.getFiles())
        filesWithModel += file->getProperty("deviceModel") != nullptr;
    return elapsed;
}

}

int main(int argc, char **argv)
{
    int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    double megabytes = argc > 2 ? std::atof(argv[2]) : 5;
    TempFolder folder;
    Bytes photo = photograph(static_cast<std::size_t>(megabytes * 1e6));
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
        writeBinaryFile(folder / name, photo);
    }
    // sync writes the files out, but they stay in the page cache, so the runs time reading from
    // memory.
    std::system("sync");
    std::printf("%d photographs of %.2f MB each in %s\n", count, photo.size() / 1e6, folder.path().c_str());

    std::size_t read = 0;
    std::vector<double> times;
    // The five times are sorted, so front() is the fastest and times[2] the median; read holds the
    // last run's count.
    for (int run = 0; run < 5; ++run)
        times.push_back(openFolder(folder.path(), read));
    std::sort(times.begin(), times.end());
    std::printf("opening the folder: %.1f ms (fastest of 5; median %.1f ms), %zu files with EXIF properties\n",
                times.front(), times[2], read);

    Clock::time_point start = Clock::now();
    std::string command = "exiftool -fast -n -q -T -Make -Model -Orientation -ExposureTime -FNumber -ISO "
                          "-GPSLatitude -GPSLongitude -ThumbnailOffset -ThumbnailLength " + folder.path() +
                          " > /dev/null";
    // The comparison is printed only when the command succeeds, and its time includes starting the
    // shell.
    if (std::system(command.c_str()) == 0) {
        double exiftool = millisecondsSince(start);
        std::printf("exiftool -fast on the same folder: %.0f ms, %.0f times as long\n", exiftool,
                    exiftool / times.front());
    }
    return 0;
}
