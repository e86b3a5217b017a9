#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <sys/mman.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Fl_JPEG_ImageFast.h"
#include "JpegFiles.h"
#include "NamedPipes.h"
#include "TestFiles.h"
#include "WarningCapture.h"

namespace {

const std::string dataWarning = "JPEG data is too large or contains errors!";

std::string fileWarning(const std::string &path)
{
    return "JPEG file \"" + path + "\" is too large or contains errors!";
}

// Encoding the large pictures is the slow part: each size is made once.
const Bytes &jpegOfSize(int width, int height)
{
    static std::map<std::pair<int, int>, Bytes> made;
    Bytes &jpeg = made[{width, height}];
    if (jpeg.empty())
        jpeg = encodeJpeg(width, height);
    return jpeg;
}

// Busy pixels, so that the stream spans several of the source's blocks.
Bytes noisyJpeg(bool progressive = false)
{
    return encodeJpeg(
        200, 150, [](int x, int y) { return Rgb{static_cast<unsigned char>(x * 7919 ^ y * 104729), 90, 20}; }, 90,
        progressive);
}

// Streams that fail inside jpeg_start_decompress, after the pixel buffer
// exists. libjpeg only warns about damaged Huffman codes in a baseline
// stream and reads its rows on to the end; a progressive one is decoded
// whole before the first row. A CMYK picture cannot be turned into RGB.
std::vector<Bytes> streamsFailingAfterTheirBufferExists()
{
    return {withFrameMarkerInFirstScan(noisyJpeg(true)), encodeCmykJpeg(40, 30)};
}

// The first length bytes, placed so that they end where an inaccessible
// area begins: a read past their end stops the test with SIGSEGV, also one
// inside libjpeg, whose reads the sanitizer does not watch. The area is
// larger than any one skip over a segment (at most 65535 bytes).
class GuardedBytes {
public:
    GuardedBytes(const Bytes &bytes, size_t length)
    {
        const size_t guardSize = 1 << 20;
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t dataSize = (length + page - 1) / page * page;
        mappedSize = dataSize + guardSize;
        void *mapped = mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::runtime_error("cannot map the guarded bytes");
        base = static_cast<unsigned char *>(mapped);
        mprotect(base + dataSize, guardSize, PROT_NONE);
        start = base + dataSize - length;
        std::copy(bytes.begin(), bytes.begin() + static_cast<long>(length), start);
    }
    ~GuardedBytes() { munmap(base, mappedSize); }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;

    const unsigned char *data() const { return start; }

private:
    unsigned char *base;
    unsigned char *start;
    size_t mappedSize;
};

size_t openDescriptorCount()
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
}

void expectEmptyImage(const Fl_JPEG_ImageFast &image, int depth)
{
    EXPECT_EQ(0, image.w());
    EXPECT_EQ(0, image.h());
    EXPECT_EQ(depth, image.d());
    EXPECT_EQ(nullptr, image.array);
    EXPECT_EQ(0, image.alloc_array);
}

class Fl_JPEG_ImageFastTest : public testing::Test {
protected:
    void TearDown() override { Fl_RGB_Image::max_size(defaultMaxSize); }

    TempFolder folder;
    void (*const defaultWarning)(const char *, ...) = Fl::warning;
    WarningCapture capture;
    std::vector<std::string> &recordedWarnings = capture.warnings();
    const size_t defaultMaxSize = Fl_RGB_Image::max_size();
};

}

TEST_F(Fl_JPEG_ImageFastTest, bothFormsHalveUntilTheLargerSideIsAtMostTwiceTheLimitAndStopAtOneEighth)
{
    struct Case {
        int width, height, maxSize, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {1600, 1200, 800, 1600, 1200}, {1601, 1200, 800, 801, 600},  {4000, 3000, 800, 1000, 750},
        {6400, 4800, 800, 1600, 1200}, {3000, 4000, 800, 750, 1000}, {160, 120, 64, 80, 60},
        {128, 96, 64, 128, 96},        {129, 96, 64, 65, 48},        {4000, 3000, 64, 500, 375},
        {1601, 1200, 0, 1601, 1200},   {1601, 1200, -1, 1601, 1200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " limit " + std::to_string(c.maxSize));
        const Bytes &jpeg = jpegOfSize(c.width, c.height);
        std::string path = folder / "picture.jpg";
        writeBinaryFile(path, jpeg);
        Fl_JPEG_ImageFast fromFile(path.c_str(), c.maxSize);
        Fl_JPEG_ImageFast fromMemory(nullptr, jpeg.data(), jpeg.size(), c.maxSize);
        for (const Fl_JPEG_ImageFast *image : {&fromFile, &fromMemory}) {
            EXPECT_EQ(c.expectedWidth, image->w());
            EXPECT_EQ(c.expectedHeight, image->h());
            EXPECT_EQ(3, image->d());
            EXPECT_EQ(0, image->ld());
            EXPECT_NE(nullptr, image->array);
            EXPECT_EQ(1, image->alloc_array);
        }
    }
    EXPECT_TRUE(recordedWarnings.empty());
}

TEST_F(Fl_JPEG_ImageFastTest, rowsArePackedRgbWithTheTopRowFirst)
{
    Bytes jpeg = encodeJpeg(64, 32, [](int x, int y) {
        if (y >= 16)
            return Rgb{0, 0, 255};
        return x < 32 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
    });
    Fl_JPEG_ImageFast image(nullptr, jpeg.data(), jpeg.size(), 0);
    ASSERT_EQ(64, image.w());
    auto expectPixel = [&](int x, int y, Rgb expected) {
        const unsigned char *pixel = image.array + (y * 64 + x) * 3;
        EXPECT_NEAR(expected.r, pixel[0], 12) << x << "," << y;
        EXPECT_NEAR(expected.g, pixel[1], 12) << x << "," << y;
        EXPECT_NEAR(expected.b, pixel[2], 12) << x << "," << y;
    };
    expectPixel(4, 4, {255, 0, 0});
    expectPixel(60, 4, {0, 255, 0});
    expectPixel(4, 28, {0, 0, 255});
}

// libjpeg skips an APP1 segment through the source's skip_input_data; at
// 10000 bytes the skip spans several blocks.
Bytes withSkippedSegment(const Bytes &jpeg)
{
    return insertSegments(jpeg, {jpegSegment(0xE1, Bytes(10000, 'x'))}, 1);
}

TEST_F(Fl_JPEG_ImageFastTest, aStreamCutInItsImageDataDecodesSilentlyWithoutReadingPastItsEnd)
{
    Bytes jpeg = noisyJpeg();
    Bytes skipping = withSkippedSegment(jpeg);
    ASSERT_GT(jpeg.size(), 3 * 4096u);
    const std::pair<const Bytes *, size_t> streams[] = {{&jpeg, jpeg.size()}, {&jpeg, jpeg.size() - 2},
                                                        {&jpeg, 4096},        {&jpeg, 4097},
                                                        {&jpeg, jpeg.size() / 2}, {&skipping, skipping.size()}};
    for (const auto &[bytes, length] : streams) {
        SCOPED_TRACE(length);
        recordedWarnings.clear();
        GuardedBytes cut(*bytes, length);
        Fl_JPEG_ImageFast image(nullptr, cut.data(), length, 64);
        EXPECT_EQ(100, image.w());
        EXPECT_EQ(75, image.h());
        EXPECT_TRUE(recordedWarnings.empty());
    }
}

TEST_F(Fl_JPEG_ImageFastTest, aStreamCutBeforeItsImageOrNotJpegAtAllGivesOneWarningAndAnEmptyImage)
{
    Bytes jpeg = noisyJpeg();
    Bytes skipping = withSkippedSegment(jpeg);
    Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'};
    const std::pair<const Bytes *, size_t> streams[] = {
        {&jpeg, 0}, {&jpeg, 2}, {&jpeg, 40}, {&skipping, 5000}, {&text, text.size()}};
    for (const auto &[bytes, length] : streams) {
        SCOPED_TRACE(length);
        recordedWarnings.clear();
        GuardedBytes cut(*bytes, length);
        Fl_JPEG_ImageFast image(nullptr, cut.data(), length, 64);
        expectEmptyImage(image, 0);
        EXPECT_EQ(std::vector<std::string>{dataWarning}, recordedWarnings);
    }
}

TEST_F(Fl_JPEG_ImageFastTest, aFileThatDoesNotOpenGivesAnEmptyImageOfDepthThreeWithoutWarning)
{
    Fl_JPEG_ImageFast image((folder / "missing.jpg").c_str(), 800);
    expectEmptyImage(image, 3);
    EXPECT_TRUE(recordedWarnings.empty());

    // Neither a folder nor a named pipe is opened: a pipe would wait for a writer.
    const std::string pipe = folder / "pipe.jpg";
    makeNamedPipe(pipe);
    makeFolder(folder / "folder.jpg");
    for (const std::string &path : {pipe, folder / "folder.jpg"}) {
        std::unique_ptr<Fl_JPEG_ImageFast> other;
        EXPECT_TRUE(endsWithoutWaitingForPipes({pipe}, [&] { other = std::make_unique<Fl_JPEG_ImageFast>(path.c_str(), 800); }))
            << path;
        expectEmptyImage(*other, 3);
        EXPECT_TRUE(recordedWarnings.empty()) << path;
    }
}

TEST_F(Fl_JPEG_ImageFastTest, aStreamFailingAfterItsBufferExistsWarnsOnceWithoutALineEnd)
{
    Bytes intact = noisyJpeg(true);
    ASSERT_EQ(200, Fl_JPEG_ImageFast(nullptr, intact.data(), intact.size(), 0).w());
    ASSERT_TRUE(recordedWarnings.empty());

    for (const Bytes &broken : streamsFailingAfterTheirBufferExists()) {
        recordedWarnings.clear();
        Fl_JPEG_ImageFast image(nullptr, broken.data(), broken.size(), 0);
        expectEmptyImage(image, 0);
        EXPECT_EQ(std::vector<std::string>{dataWarning}, recordedWarnings);
    }
}

TEST_F(Fl_JPEG_ImageFastTest, theFileFormNamesTheFileInItsOneWarningAndClosesIt)
{
    std::vector<Bytes> files = streamsFailingAfterTheirBufferExists();
    files.push_back({'n', 'o', 't', ' ', 'J', 'P', 'E', 'G'});
    std::string path = folder / "broken.jpg";
    for (const Bytes &content : files) {
        recordedWarnings.clear();
        writeBinaryFile(path, content);
        size_t descriptors = openDescriptorCount();
        Fl_JPEG_ImageFast image(path.c_str(), 800);
        expectEmptyImage(image, 0);
        EXPECT_EQ(std::vector<std::string>{fileWarning(path)}, recordedWarnings);
        EXPECT_EQ(descriptors, openDescriptorCount());
    }
}

TEST_F(Fl_JPEG_ImageFastTest, theToolkitsDefaultWarningPrintsOneLinePerFailedDecode)
{
    Fl::warning = defaultWarning;
    Bytes cmyk = encodeCmykJpeg(40, 30);
    OutputCapture console;
    Fl_JPEG_ImageFast image(nullptr, cmyk.data(), cmyk.size(), 64);
    console.stop();
    EXPECT_EQ(dataWarning + "\n", console.err());
}

TEST_F(Fl_JPEG_ImageFastTest, anImageLargerThanTheToolkitLimitIsRefusedWithOneWarning)
{
    const Bytes &jpeg = jpegOfSize(160, 120);
    Fl_RGB_Image::max_size(160 * 120 * 3);
    EXPECT_EQ(160, Fl_JPEG_ImageFast(nullptr, jpeg.data(), jpeg.size(), 0).w());
    EXPECT_TRUE(recordedWarnings.empty());

    Fl_RGB_Image::max_size(160 * 120 * 3 - 1);
    Fl_JPEG_ImageFast image(nullptr, jpeg.data(), jpeg.size(), 0);
    expectEmptyImage(image, 0);
    EXPECT_EQ(std::vector<std::string>{dataWarning}, recordedWarnings);
}

namespace {

const long memoryLimitKilobytes = 1L << 20;
// Reading a header and refusing it takes a megabyte or two.
const long refusedHeaderKilobytes = 10L << 10;
// AddressSanitizer keeps a shadow byte for every 8 bytes that the program holds.
#ifdef __SANITIZE_ADDRESS__
const unsigned long long shadowEighths = 1;
#else
const unsigned long long shadowEighths = 0;
#endif

// The stream, written to path, fails in both forms with one warning each,
// and decoding both grows a child's peak memory by less than kilobytes.
void expectRefusedCheaply(const Bytes &stream, const std::string &path, int memoryMaxSize, int fileMaxSize,
                          long kilobytes, std::vector<std::string> &warnings)
{
    writeBinaryFile(path, stream);
    warnings.clear();
    auto decodeBothForms = [&] {
        Fl_JPEG_ImageFast fromMemory(nullptr, stream.data(), stream.size(), memoryMaxSize);
        expectEmptyImage(fromMemory, 0);
        Fl_JPEG_ImageFast fromFile(path.c_str(), fileMaxSize);
        expectEmptyImage(fromFile, 0);
    };
    decodeBothForms();
    EXPECT_EQ((std::vector<std::string>{dataWarning, fileWarning(path)}), warnings);
    long growth = peakMemoryGrowthInChild(decodeBothForms);
    ASSERT_GE(growth, 0);
    EXPECT_LT(growth, kilobytes);
}

}

TEST_F(Fl_JPEG_ImageFastTest, aProgressivePictureNeedingMoreMemoryThanTheLimitFailsCheaplyWithOneWarning)
{
    expectRefusedCheaply(craftedHugeProgressive(), folder / "huge.jpg", 64, 800, memoryLimitKilobytes / 10,
                         recordedWarnings);
}

// Headers of a few hundred bytes declaring pictures whose decoding needs a
// little less or a little more than the bound, a few megabytes either way.
// A picture held whole takes its coefficients, 128 bytes a block; then come
// the decoded pixels, at 1/8 of each side with the preview's limit; libjpeg's
// strips are far smaller.
TEST_F(Fl_JPEG_ImageFastTest, aHeaderDeclaringAPictureThatNeedsMoreThanTheBoundIsRefusedBeforeItIsAllocated)
{
    const std::vector<Sampling> fullColour = {{1, 1}, {1, 1}, {1, 1}}, halvedColour = {{2, 2}, {1, 1}, {1, 1}},
                                grey = {{1, 1}};
    const struct Case {
        const char *what;
        std::vector<Sampling> sampling;
        Scans scans;
        int width, height, maxSize;
        bool fits;
    } cases[] = {
        // 6 bytes a pixel of coefficients, 3/64 of pixels: 2 GiB - 7.5 MB and + 4.4 MB.
        {"4:4:4 progressive", fullColour, Scans::progressive, 24576, 14400, 800, true},
        {"4:4:4 progressive", fullColour, Scans::progressive, 24576, 14480, 800, false},
        // Held whole as well, though not progressive.
        {"4:4:4 in a scan per component", fullColour, Scans::perComponent, 24576, 14400, 800, true},
        {"4:4:4 in a scan per component", fullColour, Scans::perComponent, 24576, 14480, 800, false},
        // 3 bytes a pixel: 2 GiB - 6.9 MB and + 5.9 MB.
        {"4:2:0 progressive", halvedColour, Scans::progressive, 32768, 21440, 800, true},
        {"4:2:0 progressive", halvedColour, Scans::progressive, 32768, 21560, 800, false},
        // 2 bytes a pixel: 2 GiB - 6.6 MB and + 4.2 MB.
        {"grey progressive", grey, Scans::progressive, 32768, 31920, 800, true},
        {"grey progressive", grey, Scans::progressive, 32768, 32080, 800, false},
        // At full size the pixels take 3 bytes a pixel more: 2 GiB - 11.7 MB and + 9.1 MB.
        {"4:4:4 progressive at full size", fullColour, Scans::progressive, 19200, 12360, 0, true},
        {"4:4:4 progressive at full size", fullColour, Scans::progressive, 19200, 12480, 0, false},
        // Decoded through strips: only the pixels count, 201 MB at 1/8 of
        // the largest picture that libjpeg reads, 12.9 GB at full size.
        {"4:4:4 in one scan", fullColour, Scans::interleaved, 24576, 14480, 800, true},
        {"4:2:0 in one scan, the largest", halvedColour, Scans::interleaved, 65500, 65500, 800, true},
        {"4:2:0 in one scan at full size", halvedColour, Scans::interleaved, 65500, 65500, 0, false},
    };
    std::string path = folder / "crafted.jpg";
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.width) + " x " + std::to_string(c.height));
        Bytes crafted = withAnnouncedSize(encodeSampledJpeg(16, 16, c.sampling, c.scans), c.width, c.height);
        ASSERT_LT(crafted.size(), 1000u);
        unsigned long long need = Fl_JPEG_ImageFast::decodingNeed(crafted.data(), crafted.size(), c.maxSize);
        ASSERT_NE(0u, need);
        EXPECT_EQ(c.fits, need <= Fl_JPEG_ImageFast::largestDecodingNeed) << need;
        if (!c.fits)
            expectRefusedCheaply(crafted, path, c.maxSize, c.maxSize, refusedHeaderKilobytes, recordedWarnings);
    }
}

// 16384 x 10928 with its colour at full resolution: its coefficients take
// 1 GiB, the decoding in all a little more. Smooth, its file is small. The
// preview decodes it once, in a child whose peak memory stays within what
// the header needs, beside the pages of the library's code that it touches
// and the sanitizer's shadow byte for every 8 it holds.
TEST_F(Fl_JPEG_ImageFastTest, aSmoothProgressivePhotographNeedingMoreThanAGibibytePreviewsWithinItsNeed)
{
    Bytes panorama = encodeProgressivePanorama(16384, 10928, Detail::smooth);
    std::string path = folder / "panorama.jpg";
    writeBinaryFile(path, panorama);
    unsigned long long need = Fl_JPEG_ImageFast::decodingNeed(panorama.data(), panorama.size(), 800);
    EXPECT_GT(need, 1ULL << 30);
    long growth = peakMemoryGrowthInChild([&] {
        Fl_JPEG_ImageFast preview(path.c_str(), 800);
        if (preview.w() != 2048 || preview.h() != 1366 || !recordedWarnings.empty())
            std::abort();
    });
    ASSERT_GE(growth, 0) << "the preview did not decode 2048 x 1366 pixels without a warning";
    EXPECT_LE(static_cast<unsigned long long>(growth) * 1024, need + need * shadowEighths / 8 + (4ULL << 20));
}

TEST_F(Fl_JPEG_ImageFastTest, aProgressiveStreamOfMoreThan500ScansFailsWithOneWarning)
{
    Bytes jpeg = encodeJpeg(16, 16, nullptr, 90, true);
    Bytes most = withScanCount(jpeg, 500);
    EXPECT_EQ(16, Fl_JPEG_ImageFast(nullptr, most.data(), most.size(), 0).w());
    EXPECT_TRUE(recordedWarnings.empty());

    Bytes tooMany = withScanCount(jpeg, 501);
    Fl_JPEG_ImageFast image(nullptr, tooMany.data(), tooMany.size(), 0);
    expectEmptyImage(image, 0);
    EXPECT_EQ(std::vector<std::string>{dataWarning}, recordedWarnings);
}

TEST_F(Fl_JPEG_ImageFastTest, aHeaderAnnouncingASideAboveTheLargestEndsTheDecodeSilently)
{
    const struct {
        Bytes jpeg;
        int expectedWidth;
    } cases[] = {
        {withAnnouncedSize(encodeJpeg(8, 8), 4096, 4096), 512},
        {withAnnouncedSize(encodeJpeg(8, 8), 4097, 16), 0},
        {withAnnouncedSize(encodeJpeg(8, 8), 16, 4097), 0},
        {craftedHugeBaseline(), 0},
        {craftedHugeProgressive(), 0},
    };
    for (const auto &c : cases) {
        Fl_JPEG_ImageFast image(nullptr, c.jpeg.data(), c.jpeg.size(), 64, 4096);
        EXPECT_EQ(c.expectedWidth, image.w());
    }
    EXPECT_TRUE(recordedWarnings.empty());
}
