// Decodes the crafted JPEGs that announce huge pictures, a baseline
// thumbnail of 65000 x 65000 and a progressive stream of 40000 x 40000, as
// the file list and the preview decode them, and compares time and peak
// memory with a real photograph and its real thumbnail; djpeg, decoding the
// crafted progressive file at 1/8 as a user might try, shows what the bound
// saves. Two progressive photographs of 16384 x 10928 (179 MP) with
// full-resolution colour, a smooth one and a detailed one, each needing a
// little more than 1 GiB, are decoded in the preview and by `djpeg -scale
// 1/8` beside it; so is a crafted header of a few hundred bytes whose
// picture needs just under the bound of 2 GiB, the most that any stream
// can make the preview hold.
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
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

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

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Cost costInChild(const std::function<void()> &work)
{
    Clock::time_point start = Clock::now();
    long kilobytes = peakMemoryGrowthInChild(work);
    return {millisecondsSince(start), kilobytes};
}

// `djpeg -scale 1/8 PATH` with its output and messages thrown away; its
// memory is its own peak.
Cost costOfDjpeg(const std::string &path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char *arguments[] = {"djpeg", "-scale", "1/8", path.c_str(), nullptr};
    Clock::time_point start = Clock::now();
    pid_t pid = 0;
    rusage usage{};
    int status = 0;
    if (posix_spawnp(&pid, "djpeg", &actions, nullptr, const_cast<char **>(arguments), environ) != 0 ||
        wait4(pid, &status, 0, &usage) != pid)
        usage.ru_maxrss = -1;
    posix_spawn_file_actions_destroy(&actions);
    // djpeg ends with status 2 after its warnings about a crafted file's
    // missing data.
    return {millisecondsSince(start), usage.ru_maxrss};
}

void report(const char *what, const Cost &cost, const Cost &real, const char *realName = "the real one")
{
    std::printf("%-46s %8.1f ms %8.1f MiB   %6.2f x the time, %6.2f x the memory of %s\n", what, cost.milliseconds,
                cost.kilobytes / 1024.0, cost.milliseconds / real.milliseconds,
                static_cast<double>(cost.kilobytes) / std::max(1L, real.kilobytes), realName);
}

void reportNeed(const Bytes &jpeg)
{
    std::printf("%-46s %20.1f MiB   the bound: %.1f MiB\n", "  its header declares a need of",
                static_cast<double>(Fl_JPEG_ImageFast::decodingNeed(jpeg.data(), jpeg.size(), 800)) / (1 << 20),
                static_cast<double>(Fl_JPEG_ImageFast::largestDecodingNeed) / (1 << 20));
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
    report("djpeg -scale 1/8 on the crafted file", costOfDjpeg(crafted), realPhoto);

    const struct {
        const char *name;
        int width, height;
        Bytes jpeg;
    } pictures[] = {
        {"smooth", 16384, 10928, encodeProgressivePanorama(16384, 10928, Detail::smooth)},
        {"detailed", 16384, 10928, encodeProgressivePanorama(16384, 10928, Detail::detailed)},
        {"crafted", 24576, 14400,
         withAnnouncedSize(encodeSampledJpeg(16, 16, {{1, 1}, {1, 1}, {1, 1}}, Scans::progressive), 24576, 14400)},
    };
    for (const auto &picture : pictures) {
        std::string path = folder / "picture.jpg";
        writeBinaryFile(path, picture.jpeg);
        std::printf("\na %s progressive picture of %d x %d, 4:4:4, %.3f MB on disk\n", picture.name, picture.width,
                    picture.height, static_cast<double>(picture.jpeg.size()) / 1e6);
        reportNeed(picture.jpeg);
        Cost byDjpeg = costOfDjpeg(path);
        report("djpeg -scale 1/8", byDjpeg, byDjpeg, "djpeg");
        report("the preview", costInChild(inPreview(path)), byDjpeg, "djpeg");
    }
    return 0;
}
