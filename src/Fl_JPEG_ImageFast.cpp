#include "Fl_JPEG_ImageFast.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>

#include <FL/Fl.H>
#include <jpeglib.h>

#include "platform/RegularFileOpen.h"

namespace {

// libjpeg reports fatal errors by calling error_exit, which must not return:
// it jumps back into decodeJpeg.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Hands the library a stream held by the caller, in blocks, never a byte
// past its end.
struct JpegMemorySourceManager {
    jpeg_source_mgr pub;
    const JOCTET *data;
    const JOCTET *position;
    const JOCTET *end;
};

const size_t memoryBlockSize = 4096;
// libjpeg's tables, pools and small buffers: a few tens of kilobytes.
const unsigned long long libraryTablesAllowance = 1ULL << 20;
// Each scan of a progressive picture passes over all its coefficients: a
// stream of thousands of tiny scans would cost minutes.
const int largestScanCount = 500;

void jpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorManager *>(info->err)->jump, 1);
}

// The library's warnings and trace messages are of no use to the user.
void jpegOutputMessage(j_common_ptr)
{
}

void stopPastScanLimit(j_common_ptr info)
{
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > largestScanCount)
        jpegErrorExit(info);
}

JpegMemorySourceManager *memorySourceOf(j_decompress_ptr info)
{
    return reinterpret_cast<JpegMemorySourceManager *>(info->src);
}

void initMemorySource(j_decompress_ptr info)
{
    JpegMemorySourceManager *source = memorySourceOf(info);
    source->position = source->data;
}

// At the end of the stream the library gets an end-of-image marker, as its
// own file source gives at the end of a file, and copes with a cut stream.
boolean fillMemoryInputBuffer(j_decompress_ptr info)
{
    static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
    JpegMemorySourceManager *source = memorySourceOf(info);
    size_t left = static_cast<size_t>(source->end - source->position);
    if (left == 0) {
        source->pub.next_input_byte = endOfImage;
        source->pub.bytes_in_buffer = sizeof endOfImage;
        return TRUE;
    }
    size_t block = std::min(left, memoryBlockSize);
    source->pub.next_input_byte = source->position;
    source->pub.bytes_in_buffer = block;
    source->position += block;
    return TRUE;
}

void skipMemoryInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr *source = info->src;
    while (static_cast<size_t>(count) > source->bytes_in_buffer) {
        count -= static_cast<long>(source->bytes_in_buffer);
        fillMemoryInputBuffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void termMemorySource(j_decompress_ptr)
{
}

void jpegMemorySource(j_decompress_ptr info, const unsigned char *data, size_t length)
{
    auto *source = static_cast<JpegMemorySourceManager *>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegMemorySourceManager)));
    source->pub.init_source = initMemorySource;
    source->pub.fill_input_buffer = fillMemoryInputBuffer;
    source->pub.skip_input_data = skipMemoryInputData;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = termMemorySource;
    source->pub.next_input_byte = nullptr;
    source->pub.bytes_in_buffer = 0;
    source->data = data;
    source->position = data;
    source->end = data + length;
    info->src = &source->pub;
}

// The first of 1, 2, 4 and 8 that brings the larger side to at most twice
// the limit; 8 when none does.
unsigned int reductionDenominator(JDIMENSION largerSide, int maxSize)
{
    unsigned long long bound = 2ULL * static_cast<unsigned long long>(maxSize);
    unsigned int denominator = 1;
    while (denominator < 8 && largerSide / denominator > bound)
        denominator *= 2;
    return denominator;
}

unsigned long long roundedUp(unsigned long long value, unsigned long long multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// A picture held whole while it is decoded keeps every block of every
// component as coefficients, in rows padded to whole sampling units, with a
// pointer to each row.
unsigned long long wholeImageBytes(const jpeg_component_info &component)
{
    unsigned long long rows = roundedUp(component.height_in_blocks, static_cast<unsigned>(component.v_samp_factor));
    return roundedUp(component.width_in_blocks, static_cast<unsigned>(component.h_samp_factor)) * rows *
               sizeof(JBLOCK) +
           rows * sizeof(JBLOCKROW);
}

// The rows of samples that a component passes through: its row groups with a
// group of context above and below, and one group upsampled; each row as
// wide as its scaled blocks or the output, whichever is wider, and aligned.
unsigned long long stripBytes(const jpeg_decompress_struct &info, const jpeg_component_info &component)
{
    const unsigned long long alignment = 32;
    unsigned long long width = std::max<unsigned long long>(
        static_cast<unsigned long long>(component.width_in_blocks) * static_cast<unsigned>(component.DCT_scaled_size),
        roundedUp(info.output_width, static_cast<unsigned>(info.max_h_samp_factor)));
    unsigned long long rows = static_cast<unsigned long long>(info.max_v_samp_factor) *
                              (static_cast<unsigned>(info.min_DCT_scaled_size) + 3);
    return (width + alignment) * rows;
}

// What decoding the header read into info takes at its output size: libjpeg's
// buffers and the pixels. A progressive stream, or a sequential one that
// brings its components in scans of their own, is held whole; any other
// passes through strips of a few rows.
unsigned long long decodingNeedOf(const jpeg_decompress_struct &info)
{
    bool heldWhole = info.progressive_mode || info.comps_in_scan < info.num_components;
    unsigned long long need = libraryTablesAllowance + static_cast<unsigned long long>(info.output_width) *
                                                           info.output_height *
                                                           static_cast<unsigned>(info.output_components);
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info &component = info.comp_info[c];
        need += stripBytes(info, component) + (heldWhole ? wholeImageBytes(component) : 0);
    }
    return need;
}

// One decode, plain data only: libjpeg's fatal errors longjmp back into
// decodeJpeg, which must not skip any destructor on the way.
struct JpegDecodeJob {
    FILE *file;                 // the file form's open file, else null
    const char *fileName;       // the file form's name for the warning, else null
    const unsigned char *data;  // the memory form's stream
    size_t length;              // its length
    int maxSize;
    int largestSide;            // above 0: larger announced sides are not decoded
    bool needOnly;              // stop once the decoding need is known
    unsigned long long need;    // what decoding the header's picture takes
    unsigned char *pixels;      // the result, null after a failure
    int width, height, depth;
    bool failed;                // the failure is warned about and cleaned up
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    jpeg_progress_mgr progress;
};

void warnDecodeFailure(const char *fileName)
{
    if (fileName)
        Fl::warning("JPEG file \"%s\" is too large or contains errors!", fileName);
    else
        Fl::warning("JPEG data is too large or contains errors!");
}

void readHeaderAndSetOutput(JpegDecodeJob *job)
{
    jpeg_decompress_struct &info = job->info;
    jpeg_read_header(&info, TRUE);
    info.quantize_colors = FALSE;
    info.out_color_space = JCS_RGB;
    info.out_color_components = 3;
    info.output_components = 3;
    info.scale_num = 1;
    info.scale_denom = 1;
    if (job->maxSize > 0)
        info.scale_denom = reductionDenominator(std::max(info.image_width, info.image_height), job->maxSize);
    jpeg_calc_output_dimensions(&info);
    job->width = static_cast<int>(info.output_width);
    job->height = static_cast<int>(info.output_height);
    job->depth = info.output_components;
}

void readRows(JpegDecodeJob *job)
{
    jpeg_decompress_struct &info = job->info;
    size_t rowSize = static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components);
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = job->pixels + info.output_scanline * rowSize;
        jpeg_read_scanlines(&info, &row, 1);
    }
}

bool announcesTooLargeSide(const JpegDecodeJob *job)
{
    return job->largestSide > 0 && (job->info.image_width > static_cast<JDIMENSION>(job->largestSide) ||
                                    job->info.image_height > static_cast<JDIMENSION>(job->largestSide));
}

void limitLibrary(JpegDecodeJob *job)
{
    job->progress.progress_monitor = stopPastScanLimit;
    job->info.progress = &job->progress;
}

// libjpeg may take what the bound leaves beside the pixels: it fails the
// decode rather than make whole-image buffers beyond that, should they come
// out larger than the header's need said.
void boundLibraryMemory(JpegDecodeJob *job, unsigned long long pixelBytes)
{
    job->info.mem->max_memory_to_use = static_cast<long>(Fl_JPEG_ImageFast::largestDecodingNeed - pixelBytes);
}

void releasePixels(JpegDecodeJob *job)
{
    delete[] job->pixels;
    job->pixels = nullptr;
    job->width = job->height = job->depth = 0;
}

// Runs the library on job; on return the decompressor is destroyed and
// job->pixels holds the rows, or is null with width, height and depth 0.
void decodeJpeg(JpegDecodeJob *job)
{
    job->info.err = jpeg_std_error(&job->errors.pub);
    job->errors.pub.error_exit = jpegErrorExit;
    job->errors.pub.output_message = jpegOutputMessage;
    if (setjmp(job->errors.jump)) {
        // Every failure comes back here, also one inside the clean-up, which
        // is therefore done once: one failed decode, one warning.
        if (!job->failed) {
            job->failed = true;
            if (!job->needOnly)
                warnDecodeFailure(job->fileName);
            jpeg_destroy_decompress(&job->info);
        }
        releasePixels(job);
        return;
    }
    jpeg_create_decompress(&job->info);
    limitLibrary(job);
    if (job->file)
        jpeg_stdio_src(&job->info, job->file);
    else
        jpegMemorySource(&job->info, job->data, job->length);
    readHeaderAndSetOutput(job);
    job->need = decodingNeedOf(job->info);
    if (job->needOnly || announcesTooLargeSide(job)) {
        jpeg_destroy_decompress(&job->info);
        releasePixels(job);
        return;
    }
    unsigned long long size = static_cast<unsigned long long>(job->width) * static_cast<unsigned long long>(job->height) *
                              static_cast<unsigned long long>(job->depth);
    if (size > Fl_RGB_Image::max_size() || job->need > Fl_JPEG_ImageFast::largestDecodingNeed)
        std::longjmp(job->errors.jump, 1);
    boundLibraryMemory(job, size);
    job->pixels = new (std::nothrow) unsigned char[size];
    if (!job->pixels)
        std::longjmp(job->errors.jump, 1);
    readRows(job);
    jpeg_finish_decompress(&job->info);
    jpeg_destroy_decompress(&job->info);
}

JpegDecodeJob memoryDecodeJob(const unsigned char *data, size_t length, int maxSize)
{
    JpegDecodeJob job = {};
    job.data = data;
    job.length = length;
    job.maxSize = maxSize;
    return job;
}

}

Fl_JPEG_ImageFast::Fl_JPEG_ImageFast(const char *filename, int maxSize) : Fl_RGB_Image(nullptr, 0, 0, 3, 0)
{
    FILE *file = openRegularFile(filename);
    if (!file)
        return;
    JpegDecodeJob job = {};
    job.file = file;
    job.fileName = filename;
    job.maxSize = maxSize;
    decodeJpeg(&job);
    std::fclose(file);
    takePixels(job.pixels, job.width, job.height, job.depth);
}

Fl_JPEG_ImageFast::Fl_JPEG_ImageFast(const char *, const unsigned char *data, size_t length, int maxSize,
                                     int largestSide)
    : Fl_RGB_Image(nullptr, 0, 0, 3, 0)
{
    JpegDecodeJob job = memoryDecodeJob(data, length, maxSize);
    job.largestSide = largestSide;
    decodeJpeg(&job);
    takePixels(job.pixels, job.width, job.height, job.depth);
}

unsigned long long Fl_JPEG_ImageFast::decodingNeed(const unsigned char *data, size_t length, int maxSize)
{
    JpegDecodeJob job = memoryDecodeJob(data, length, maxSize);
    job.needOnly = true;
    decodeJpeg(&job);
    return job.failed ? 0 : job.need;
}

Fl_JPEG_ImageFast::~Fl_JPEG_ImageFast() = default;

void Fl_JPEG_ImageFast::takePixels(unsigned char *pixels, int width, int height, int depth)
{
    w(width);
    h(height);
    d(depth);
    array = pixels;
    alloc_array = pixels ? 1 : 0;
}
