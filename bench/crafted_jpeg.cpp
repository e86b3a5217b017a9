// Decodes the crafted JPEGs that announce huge pictures, a baseline
// thumbnail of 65000 x 65000 and a progressive stream of 40000 x 40000, as
// the file list and the preview decode them, and compares time and peak
// memory with a real photograph and its real thumbnail; djpeg, decoding the
// crafted progressive file at 1/8 as a user might try, shows what the bounds
// save. A progressive panorama of 16384 x 10928 with full-resolution colour,
// which needs more than 1 GiB of libjpeg's memory, is decoded in the preview
// and by djpeg at 1/8 beside it.
//
//     bench_crafted_jpeg [MEGAPIXELS]     (default 24)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <string>

#include <FL/Fl.H>
#include <sys/resource.h>

#include "ChildProcess.h"
#include "Fl_JPEG_ImageFast.h"
#include "JpegFiles.h"
#include "TestFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Cost {
    double milliseconds;
    long kilobytes;
};

Cost costInChild(const std::function<void()> &work)
{
    Clock::time_point start = Clock::now();
    long kilobytes = peakMemoryGrowthInChild(work);
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), kilobytes};
}

// A program run by the shell; its memory is the peak of all children waited
// for so far, which the program, run last and largest, sets.
Cost costOfProgram(const std::string &command)
{
    Clock::time_point start = Clock::now();
    // djpeg ends with status 2 after the warnings about the missing data.
    std::system(command.c_str());
    double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return {milliseconds, usage.ru_maxrss};
}

void report(const char *what, const Cost &cost, const Cost &real, const char *realName = "the real one")
{
    std::printf("%-44s %8.1f ms %8.1f MB   %6.2f x the time, %6.2f x the memory of %s\n", what, cost.milliseconds,
                cost.kilobytes / 1024.0, cost.milliseconds / real.milliseconds,
                static_cast<double>(cost.kilobytes) / std::max(1L, real.kilobytes), realName);
}

void ignoreWarning(const char *, ...)
{
}

}

int main(int argc, char **argv)
{
    double megapixels = argc > 1 ? std::atof(argv[1]) : 24;
    Fl::warning = ignoreWarning;
    TempFolder folder;
    int width = static_cast<int>(std::sqrt(megapixels * 1e6 * 1.5)), height = width * 2 / 3;
    std::string photo = folder / "photo.jpg", crafted = folder / "crafted.jpg";
    writeBinaryFile(photo, encodeJpeg(width, height, nullptr, 90, true));
    Bytes thumbnail = encodeJpeg(160, 120), baseline = craftedHugeBaseline(), progressive = craftedHugeProgressive();
    writeBinaryFile(crafted, progressive);
    std::printf("a progressive photograph of %d x %d, a thumbnail of 160 x 120\n", width, height);

    auto asThumbnail = [](const Bytes &jpeg) {
        return [&jpeg] { Fl_JPEG_ImageFast(nullptr, jpeg.data(), jpeg.size(), 64, 4096); };
    };
    auto inPreview = [](const std::string &path) { return [path] { Fl_JPEG_ImageFast(path.c_str(), 800); }; };

    Cost realThumbnail = costInChild(asThumbnail(thumbnail));
    report("real thumbnail in the file list", realThumbnail, realThumbnail);
    report("crafted baseline thumbnail in the file list", costInChild(asThumbnail(baseline)), realThumbnail);
    report("crafted progressive thumbnail in the list", costInChild(asThumbnail(progressive)), realThumbnail);
    Cost realPhoto = costInChild(inPreview(photo));
    report("real photograph in the preview", realPhoto, realPhoto);
    report("crafted progressive file in the preview", costInChild(inPreview(crafted)), realPhoto);

    // djpeg's memory is the peak of all the programs so far: the one on the
    // panorama comes before the larger one on the crafted file.
    std::string panorama = folder / "panorama.jpg";
    writeBinaryFile(panorama, encodeProgressivePanorama(16384, 10928));
    Cost panoramaByDjpeg = costOfProgram("djpeg -scale 1/8 " + panorama + " > /dev/null");
    report("djpeg -scale 1/8 on the 179 MP panorama", panoramaByDjpeg, panoramaByDjpeg, "djpeg");
    report("179 MP panorama in the preview", costInChild(inPreview(panorama)), panoramaByDjpeg, "djpeg");
    report("djpeg -scale 1/8 on the crafted file", costOfProgram("djpeg -scale 1/8 " + crafted + " > /dev/null 2>&1"),
           realPhoto);
    return 0;
}
